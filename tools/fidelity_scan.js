// Prints what page N of a PDF uses that the renderer leaves out by design, one item a line:
// "annotation <Subtype>" for each visible non-widget annotation the peers draw, and
// "ps-function" when a PostScript calculator function is reachable from the page's resources,
// and "hidden-layers" when the document's default view turns optional content off.
//   mutool run tools/fidelity_scan.js FILE PAGE [PASSWORD]   (used by tools/fidelity.py)
function present(v) {  // a PDF object other than null (plain values from forEach are skipped)
  return v !== undefined && v !== null && typeof v.isNull === "function" && !v.isNull();
}
var doc = new PDFDocument(scriptArgs[0]);
if (doc.needsPassword() && scriptArgs.length > 2) doc.authenticatePassword(scriptArgs[2]);
var number = parseInt(scriptArgs[1]) - 1;

// Annotation types the peers draw even without an appearance stream (they make one).
var drawnWithout = {Square: 1, Circle: 1, Line: 1, Polygon: 1, PolyLine: 1, Ink: 1, FreeText: 1,
                    Highlight: 1, Underline: 1, StrikeOut: 1, Squiggle: 1, Text: 1, Stamp: 1,
                    Caret: 1, FileAttachment: 1, Sound: 1, Redact: 1};
// Each part is tried on its own, so damage in one does not hide what the others find.
try {
  var annots = doc.loadPage(number).getAnnotations();
  for (var i = 0; i < annots.length; ++i) {
    var type = annots[i].getType();
    var o = annots[i].getObject();
    var flags = o.get("F");
    if (present(flags) && flags.isNumber() && (flags.valueOf() & 34)) continue;  // Hidden, NoView
    var ap = o.get("AP");
    if ((present(ap) && present(ap.get("N"))) || drawnWithout[type]) print("annotation " + type);
  }
} catch (e) {
}

var seen = {};
var found = false;
var budget = 20000;  // objects visited at most, so a huge resource tree cannot stall the scan
function walk(obj) {
  if (found || --budget < 0 || !present(obj)) return;
  if (obj.isIndirect()) {
    var n = obj.asIndirect();
    if (seen[n]) return;
    seen[n] = true;
  }
  if (obj.isArray()) {
    for (var i = 0; i < obj.length; ++i) walk(obj.get(i));
  } else if (obj.isDictionary()) {
    var ft = obj.get("FunctionType");
    if (present(ft) && ft.isNumber() && ft.valueOf() == 4) {
      found = true;
      return;
    }
    obj.forEach(function (a, b) {  // (key, value) in older mutool, (value, key) in newer
      var key = typeof a === "string" ? a : b;
      if (key != "Parent" && key != "P") walk(typeof a === "string" ? b : a);
    });
  }
}
try {
  var node = doc.findPage(number);
  for (var depth = 0; depth < 32 && present(node); ++depth) {  // Resources may be inherited
    if (present(node.get("Resources"))) {
      walk(node.get("Resources"));
      break;
    }
    node = node.get("Parent");
  }
} catch (e) {
}
if (found) print("ps-function");

try {
  var oc = doc.getTrailer().get("Root");
  oc = present(oc) ? oc.get("OCProperties") : oc;
  var view = present(oc) ? oc.get("D") : oc;
  if (present(view)) {
    var off = view.get("OFF");
    var base = view.get("BaseState");
    if ((present(off) && off.isArray() && off.length > 0) ||
        (present(base) && base.isName() && base.asName() == "OFF"))
      print("hidden-layers");
  }
} catch (e) {
}
