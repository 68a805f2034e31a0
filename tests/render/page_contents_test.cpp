// Pages, forms, inline images, annotations and the two exception scopes, through the
// recording device.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "engine/model/base_doc.h"
#include "engine/model/containers.h"
#include "engine/render/content_stream.h"
#include "engine/render/contents.h"
#include "engine/render/export_device.h"
#include "engine/render/form.h"
#include "engine/render/page_run.h"
#include "engine/render/resource.h"
#include "engine/render/state.h"
#include "render/trace_fixture.h"

namespace vx {
namespace {

using vxtest::OnePage;
using vxtest::Stream;
using vxtest::Trace;
using vxtest::TraceContent;
using vxtest::Traced;
using vxtest::TraceWith;

size_t Count(const Traced& t, const std::string& op) {
  return t.Of(op).size();
}

bool Has(const Traced& t, const std::string& line) {
  return std::find(t.lines.begin(), t.lines.end(), line) != t.lines.end();
}

std::string Fnv(const std::string& bytes) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char b : bytes) {
    h ^= b;
    h *= 0x100000001b3ull;
  }
  char buf[24];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

TEST(PageContents, StreamsContinueOneAnother) {
  // Operands split across two streams, a q left open by the first and closed by the second.
  OnePage p;
  p.streams = {"q 5 w 1 0 0 1 50 50", "cm Q 0 0 1 1 re S"};
  const Traced t = Trace(p.Build());
  EXPECT_TRUE(Has(t, "UpdateMatrix m=1,0,0,1,50,50 ctm=1,0,0,1,50,50"));
  ASSERT_EQ(Count(t, "Stroke"), 1u);
  EXPECT_NE(t.Of("Stroke")[0].find("ctm=1,0,0,1,0,0 "), std::string::npos);
  EXPECT_NE(t.Of("Stroke")[0].find(" w=1 "), std::string::npos);
  // Each stream starts with the device told its state: SetDefaultMatrix (untraced) and
  // UpdateAll, whose last update is ReservedStateUpdate.
  EXPECT_EQ(Count(t, "ReservedStateUpdate"), 2u);
  EXPECT_EQ(t.lines.front().rfind("CheckPageSlice", 0), 0u);
  EXPECT_EQ(t.lines[1].rfind("BeginPage page=1 ctm=1,0,0,1,0,0 size=200,100", 0), 0u);
  EXPECT_EQ(t.lines.back(), "EndPage");
}

TEST(PageContents, NonStreamElementsOfContentsAreSkipped) {
  for (const char* contents : {"[4 0 R null 5 0 R]", "[4 0 R 99 0 R 5 0 R]", "[4 0 R 7 5 0 R]"}) {
    SCOPED_TRACE(contents);
    OnePage p;
    p.streams = {"0 0 1 1 re f", "0 0 2 2 re f"};
    p.contents = contents;
    const Traced t = Trace(p.Build());
    EXPECT_EQ(Count(t, "Fill"), 2u);
    EXPECT_EQ(Count(t, "EndPage"), 1u);
  }
  // An empty array still begins and ends the page; a non-stream runs nothing.
  for (const char* contents : {"[]", "5"}) {
    OnePage p;
    p.contents = contents;
    const Traced t = Trace(p.Build());
    EXPECT_EQ(Count(t, "BeginPage"), 1u) << contents;
    EXPECT_EQ(Count(t, "EndPage"), 1u) << contents;
  }
  // No /Contents at all: the page is never begun.
  OnePage none;
  none.contents = "null";
  EXPECT_EQ(Count(Trace(none.Build()), "BeginPage"), 0u);
}

TEST(PageContents, DeviceFailureInsideAStreamEndsThatStreamOnly) {
  OnePage p;
  p.streams = {"0 0 1 1 re f 5 w", "7 w"};
  const Traced t =
      TraceWith(p.Build(), [](TvxRecordingDevice& d) { d.SetThrowOnOperation("Fill"); });
  EXPECT_EQ(t.error, "");
  EXPECT_FALSE(Has(t, "UpdateLineWidth w=5"));
  EXPECT_TRUE(Has(t, "UpdateLineWidth w=7"));
  EXPECT_EQ(t.lines.back(), "EndPage");
  // The engine noted what it skipped.
  bool noted = false;
  for (const auto& d : t.doc->GetBaseDoc()->GetDiagnostics().Entries())
    noted = noted || d.what.find("content stream ended early") != std::string::npos;
  EXPECT_TRUE(noted);
}

TEST(PageContents, FailuresAroundTheStreamsReachTheCaller) {
  OnePage p;
  p.streams = {"0 0 1 1 re f"};
  const Traced begin =
      TraceWith(p.Build(), [](TvxRecordingDevice& d) { d.SetThrowOnOperation("BeginPage"); });
  EXPECT_NE(begin.error, "");
  EXPECT_EQ(Count(begin, "EndPage"), 0u);  // the page never began
  const Traced end =
      TraceWith(p.Build(), [](TvxRecordingDevice& d) { d.SetThrowOnOperation("EndPage"); });
  EXPECT_NE(end.error, "");
  EXPECT_EQ(Count(end, "Fill"), 1u);
}

// A page whose widget shows the form in object 20, placed at the annotation's /Rect.
OnePage WidgetPage(const std::string& appearance, const std::string& annotExtra = "") {
  OnePage p;
  p.streams = {"0 0 1 1 re f"};
  p.pageExtra = "/Annots [21 0 R]";
  p.objects[20] = Stream("/BBox [0 0 10 10]", appearance);
  p.objects[21] = "<< /Type /Annot /Subtype /Widget /Rect [30 40 50 60] /AP << /N 20 0 R >> " +
                  annotExtra + " >>";
  return p;
}

TEST(PageContents, WidgetAppearancesAreDrawnAfterTheContent) {
  const Traced t = Trace(WidgetPage("0 0 5 5 re f").Build());
  std::vector<std::string> ops = t.Ops();
  const auto begin = std::find(ops.begin(), ops.end(), "BeginAnnotationAppearance");
  ASSERT_NE(begin, ops.end());
  EXPECT_EQ(*(begin + 1), "SaveState");
  EXPECT_EQ(*(begin + 2), "UpdateMatrix");
  EXPECT_EQ(*(begin + 3), "DrawForm");
  EXPECT_TRUE(Has(t, "UpdateMatrix m=1,0,0,1,30,40 ctm=1,0,0,1,30,40"));
  ASSERT_EQ(Count(t, "Fill"), 2u);
  EXPECT_NE(t.Of("Fill")[1].find("ctm=1,0,0,1,30,40"), std::string::npos);
  EXPECT_EQ(ops[ops.size() - 2], "RestoreState");
  // Hidden (2) and invisible (1) widgets are not drawn.
  for (const char* flags : {"/F 1", "/F 2"})
    EXPECT_EQ(Count(Trace(WidgetPage("0 0 5 5 re f", flags).Build()), "DrawForm"), 0u);
}

TEST(PageContents, AppearanceStatesPickTheNamedStream) {
  for (const auto& [extra, want] : std::vector<std::pair<std::string, std::string>>{
           {"/AS /Yes", "2 w"}, {"", "3 w"}, {"/AS /Maybe", "3 w"}}) {
    OnePage p;
    p.streams = {""};
    p.pageExtra = "/Annots [21 0 R]";
    p.objects[20] = Stream("/BBox [0 0 1 1]", "2 w");
    p.objects[22] = Stream("/BBox [0 0 1 1]", "3 w");
    p.objects[21] =
        "<< /Subtype /Widget /Rect [0 0 1 1] /AP << /N << /Yes 20 0 R /Off 22 0 R >> "
        ">> " +
        extra + " >>";
    const Traced t = Trace(p.Build());
    EXPECT_TRUE(Has(t, "UpdateLineWidth w=" + want.substr(0, 1))) << extra;
  }
}

TEST(PageContents, FailureInsideAnAppearanceIsContained) {
  // The appearance's own content fails (the device throws on its fill): the appearance ends,
  // its RestoreState still comes, and the page ends normally.
  OnePage p = WidgetPage("0 0 5 5 re f 0 0 1 1 re S");
  p.streams = {"9 w"};
  const Traced t =
      TraceWith(p.Build(), [](TvxRecordingDevice& d) { d.SetThrowOnOperation("Fill"); });
  EXPECT_EQ(t.error, "");
  EXPECT_EQ(Count(t, "Stroke"), 0u);
  EXPECT_TRUE(Has(t, "UpdateLineWidth w=9"));
  std::vector<std::string> ops = t.Ops();
  EXPECT_EQ(ops[ops.size() - 2], "RestoreState");
  EXPECT_EQ(ops.back(), "EndPage");
  // The calls around the appearance are not contained: they go to the caller, after EndPage.
  const Traced around = TraceWith(WidgetPage("0 0 5 5 re f").Build(), [](TvxRecordingDevice& d) {
    d.SetThrowOnOperation("BeginAnnotationAppearance");
  });
  EXPECT_NE(around.error, "");
  EXPECT_EQ(around.lines.back(), "EndPage");
}

TEST(PageContents, InlineImages) {
  struct Case {
    std::string content;
    std::string data;  // the image bytes the device must get, or "-" for no image
  } cases[] = {
      {"BI /W 2 /H 2 /BPC 8 /CS /G ID \x01\x02\x03\x04 EI 3 w", "\x01\x02\x03\x04"},
      // The data hold "EI": with a known size they are taken whole.
      {"BI /W 4 /H 1 /BPC 8 /CS /DeviceGray ID a EI EI 3 w", "a EI"},
      {"BI /W 2 /H 1 /BPC 8 /CS /G ID EI\nEI 3 w", "EI"},
      // A length given with /L holds where the size tells nothing (a named colour space).
      {"BI /W 4 /H 1 /BPC 8 /CS /Named /L 4 ID a EI EI 3 w", "a EI"},
      // An /L shorter than the data is read on to the EI after white space.
      {"BI /W 4 /H 1 /BPC 8 /CS /Named /L 2 ID abEIcd\nEI 3 w", "abEIcd"},
      // Filtered: EI between blanks ends the data.
      {"BI /W 2 /H 1 /BPC 8 /CS /G /F /AHx ID 4549> EI 3 w", "EI"},
      // Without ID there is no image.
      {"BI /W 2 /H 2", "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    const Traced t = TraceContent(c.content);
    if (c.data == "-") {
      EXPECT_EQ(Count(t, "DrawImage"), 0u);
      continue;
    }
    ASSERT_EQ(Count(t, "DrawImage"), 1u);
    const std::string line = t.Of("DrawImage")[0];
    EXPECT_NE(
        line.find(" inline=1 bytes=" + std::to_string(c.data.size()) + " hash=" + Fnv(c.data)),
        std::string::npos)
        << line;
    EXPECT_TRUE(Has(t, "UpdateLineWidth w=3"));  // the stream goes on after EI
  }
}

// A page drawing form XObjects 20, 22, ... named Fm0, Fm1, ... with the given contents.
OnePage FormPage(const std::string& page, const std::vector<std::string>& forms,
                 const std::string& extraXObjects = "") {
  OnePage p;
  p.streams = {page};
  std::string names;
  for (size_t i = 0; i < forms.size(); ++i)
    names += "/Fm" + std::to_string(i) + " " + std::to_string(20 + 2 * i) + " 0 R ";
  names += extraXObjects;
  const std::string resources = "<< /XObject << " + names + " >> >>";
  p.resources = resources;
  for (size_t i = 0; i < forms.size(); ++i)
    p.objects[static_cast<int>(20 + 2 * i)] =
        Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources " + resources, forms[i]);
  return p;
}

TEST(PageContents, FormsDrawOnACopyOfTheState) {
  // The form's extra Q finds nothing saved in the form: the caller's state and the device's
  // depth stay as they were.
  const Traced t =
      Trace(FormPage("q 2 0 0 2 0 0 cm /Fm0 Do 0 0 1 1 re f Q", {"Q Q 3 w 0 0 5 5 re f"}).Build());
  ASSERT_EQ(Count(t, "DrawForm"), 1u);
  EXPECT_TRUE(Has(t, "RestoreState depth=2 ctm=2,0,0,2,0,0"));
  const auto fills = t.Of("Fill");
  ASSERT_EQ(fills.size(), 2u);
  EXPECT_NE(fills[1].find("ctm=2,0,0,2,0,0"), std::string::npos);
  EXPECT_TRUE(Has(t, "RestoreState depth=0 ctm=1,0,0,1,0,0"));
  // A form's /Matrix reaches the device as an UpdateMatrix.
  OnePage m = FormPage("/Fm0 Do", {"0 0 1 1 re f"});
  m.objects[20] = Stream("/Subtype /Form /Matrix [1 0 0 1 7 8]", "0 0 1 1 re f");
  EXPECT_TRUE(Has(Trace(m.Build()), "UpdateMatrix m=1,0,0,1,7,8 ctm=1,0,0,1,0,0"));
}

TEST(PageContents, AFormStartsWithoutTheCallersPath) {
  const Traced t = Trace(FormPage("0 0 m 10 10 l /Fm0 Do S", {"f 1 1 2 2 re f"}).Build());
  ASSERT_EQ(Count(t, "Fill"), 1u);
  EXPECT_NE(t.Of("Fill")[0].find("path=M1,1;"), std::string::npos);
  ASSERT_EQ(Count(t, "Stroke"), 1u);
  EXPECT_NE(t.Of("Stroke")[0].find("path=M0,0;L10,10 "), std::string::npos);
}

TEST(PageContents, DoOfWhatCannotBeDrawn) {
  OnePage p = FormPage("/Missing Do /PS Do /Odd Do 5 w", {}, "/PS 30 0 R /Odd 31 0 R");
  p.objects[30] = Stream("/Subtype /PS", "%!PS");
  p.objects[31] = Stream("/Subtype /Strange", "x");
  const Traced t = Trace(p.Build());
  EXPECT_EQ(Count(t, "DrawForm") + Count(t, "DrawImage"), 0u);
  EXPECT_TRUE(Has(t, "UpdateLineWidth w=5"));
}

TEST(PageContents, FormsThatDrawThemselvesAreCut) {
  // Itself, each other, and a chain deeper than the limit.
  const Traced self = Trace(FormPage("/Fm0 Do 5 w", {"/Fm0 Do 0 0 1 1 re f"}).Build());
  EXPECT_EQ(Count(self, "DrawForm"), 1u);
  EXPECT_EQ(Count(self, "Fill"), 1u);
  EXPECT_TRUE(Has(self, "UpdateLineWidth w=5"));
  const Traced mutual = Trace(FormPage("/Fm0 Do", {"/Fm1 Do", "/Fm0 Do 0 0 1 1 re f"}).Build());
  EXPECT_EQ(Count(mutual, "DrawForm"), 2u);
  std::vector<std::string> chain;
  for (int i = 0; i < 40; ++i) chain.push_back("/Fm" + std::to_string(i + 1) + " Do");
  const Traced deep = Trace(FormPage("/Fm0 Do", chain).Build());
  EXPECT_EQ(Count(deep, "DrawForm"), 32u);
  // A skipped Do is noted.
  bool noted = false;
  for (const auto& d : self.doc->GetBaseDoc()->GetDiagnostics().Entries())
    noted = noted || d.what.find("draws itself") != std::string::npos;
  EXPECT_TRUE(noted);
}

TEST(PageContents, AppearanceThatDrawsItselfIsCut) {
  OnePage p = WidgetPage("/Me Do");
  p.objects[20] =
      Stream("/BBox [0 0 1 1] /Resources << /XObject << /Me 20 0 R >> >>", "/Me Do 0 0 1 1 re f");
  const Traced t = Trace(p.Build());
  EXPECT_EQ(Count(t, "DrawForm"), 1u);
  EXPECT_EQ(Count(t, "Fill"), 2u);
}

TEST(PageContents, ExceptionInsideAFormEndsTheEnclosingStream) {
  const Traced t = TraceWith(FormPage("/Fm0 Do 5 w", {"0 0 1 1 re f 6 w"}).Build(),
                             [](TvxRecordingDevice& d) { d.SetThrowOnOperation("Fill"); });
  EXPECT_EQ(t.error, "");
  EXPECT_FALSE(Has(t, "UpdateLineWidth w=6"));
  EXPECT_FALSE(Has(t, "UpdateLineWidth w=5"));
  // The device's own save around the form was undone: the page's depth is back at 0.
  EXPECT_EQ(t.lines.back(), "EndPage");
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

TEST(PageContents, AFailingFormStillUndoesTheDeviceSave) {
  OnePage p = FormPage("/Fm0 Do", {"q q 0 0 1 1 re f"});
  p.streams.push_back("q Q");
  p.contents = "[4 0 R 5 0 R]";
  const Traced t =
      TraceWith(p.Build(), [](TvxRecordingDevice& d) { d.SetThrowOnOperation("Fill"); });
  // The second stream's q finds the device at the depth the page had before the form.
  EXPECT_TRUE(Has(t, "SaveState depth=1")) << t.lines.size();
  EXPECT_EQ(Count(t, "SaveState"), 3u);
}

TEST(PageContents, ResourceNamesAreExact) {
  OnePage p = FormPage("/f1 Do", {"1 w", "2 w"});
  p.resources = "<< /XObject << /F1 20 0 R /f1 22 0 R >> >>";
  const Traced t = Trace(p.Build());
  ASSERT_EQ(Count(t, "DrawForm"), 1u);
  EXPECT_NE(t.Of("DrawForm")[0].find("obj=22"), std::string::npos);
}

TEST(PageContents, AStreamWithoutItsPageHasNoResources) {
  // A content stream run for a page number the document cannot give (0): no resources, so Do
  // and gs find nothing, and the rest still runs.
  OnePage p = FormPage("/Fm0 Do /A gs 5 w", {"0 0 1 1 re f"});
  auto doc = vxtest::LoadBytes(p.Build());
  auto* stream = static_cast<TvxPDStream*>(doc->GetBaseDoc()->GetObject(4));
  ASSERT_NE(stream, nullptr);
  std::ostringstream out;
  TvxRecordingDevice device(out);
  TvxPDContentStream run(doc.get(), nullptr, stream);
  run.DisplayPage(&device, 0, 72, 72, 0, nullptr, nullptr);
  EXPECT_EQ(out.str().find("DrawForm"), std::string::npos);
  EXPECT_NE(out.str().find("UpdateLineWidth w=5"), std::string::npos);
}

TEST(PageContents, AChangedPageBoxClipsThePage) {
  OnePage p;
  p.streams = {"0 0 1 1 re f"};
  auto doc = vxtest::LoadBytes(p.Build());
  TvxPDPage* page = doc->GetPage(1);
  for (bool changed : {false, true}) {
    std::ostringstream out;
    TvxRecordingDevice device(out);
    TvxPDRect box = *page->GetMediaBox();
    if (changed) box.SetCoords(10, 20, 110, 70);
    TvxPDContents contents(doc.get(), page, page->GetObject()->GetValue("Contents"));
    contents.Display(&device, 1, 72, 72, 0, nullptr, &box, false);
    const bool clipped =
        out.str().find("Clip path=M10,20;L110,20;L110,70;L10,70;L10,20;Z") != std::string::npos;
    EXPECT_EQ(clipped, changed);
  }
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

TEST(PageContents, AFieldValueChoosesTheWidgetsAppearance) {
  // Widget 21 is a kid of the hidden widget 23 listed before it, whose value is /Yes; the
  // value counts only in a document with an interactive form.
  for (const bool acroForm : {true, false}) {
    OnePage p;
    p.streams = {""};
    p.pageExtra = "/Annots [23 0 R 21 0 R]";
    if (acroForm) p.catalogExtra = "/AcroForm << /Fields [23 0 R] >>";
    p.objects[20] = Stream("/BBox [0 0 1 1]", "2 w");
    p.objects[22] = Stream("/BBox [0 0 1 1]", "3 w");
    p.objects[21] =
        "<< /Subtype /Widget /Parent 23 0 R /Rect [0 0 1 1] /AP << /N << /Yes 20 0 R /Off 22 0 "
        "R >> >> >>";
    p.objects[23] = "<< /Subtype /Widget /F 2 /V /Yes /Kids [21 0 R] >>";
    const Traced t = Trace(p.Build());
    EXPECT_EQ(Count(t, "DrawForm"), 1u);
    EXPECT_TRUE(Has(t, acroForm ? "UpdateLineWidth w=2" : "UpdateLineWidth w=3")) << acroForm;
  }
}

// Work bombs: forms that each draw the next twice, thirty deep (a billion runs), and forms
// running more operators than a page may. Each page stops at its budget: what came before is
// drawn, the rest of the page is skipped with a note, and the page still ends.
TEST(PageContents, PagesStopAtTheirWorkBudget) {
  std::vector<std::string> fanOut;
  for (int i = 0; i < 29; ++i) {
    const std::string next = "/Fm" + std::to_string(i + 1) + " Do ";
    fanOut.push_back(next + next);
  }
  fanOut.push_back("0 0 1 1 re f");
  std::string unknownOperators;
  for (int i = 0; i < 2100; ++i) unknownOperators += "zz ";
  std::string manyRuns;
  for (int i = 0; i < 4096; ++i) manyRuns += "/Fm1 Do ";
  const struct {
    std::vector<std::string> forms;
    const char* note;
  } cases[] = {
      {fanOut, "content streams run"},
      {{manyRuns, unknownOperators}, "operators"},
  };
  for (const auto& c : cases) {
    const Traced t = Trace(FormPage("0 0 1 1 re f /Fm0 Do 7 w", c.forms).Build());
    EXPECT_EQ(t.error, "");
    EXPECT_GE(Count(t, "Fill"), 1u);
    EXPECT_FALSE(Has(t, "UpdateLineWidth w=7")) << c.note;
    EXPECT_EQ(t.lines.back(), "EndPage");
    EXPECT_LE(Count(t, "DrawForm"), static_cast<size_t>(kMaxPageStreamRuns) + 1);
    int notes = 0;
    for (const auto& d : t.doc->GetBaseDoc()->GetDiagnostics().Entries())
      notes += d.what.find("page content cut") != std::string::npos &&
               d.what.find(c.note) != std::string::npos;
    EXPECT_EQ(notes, 1) << c.note;
  }
}

// The budget and the form guard belong to the page being drawn, not to the device: a device
// that drew a page to its budget draws the next page as a fresh device does, and a form drawn
// by a device outside any page is still guarded against drawing itself.
TEST(PageContents, EachPageRunHasItsOwnBudgetAndGuard) {
  std::string manyRuns;
  for (int i = 0; i < 4096; ++i) manyRuns += "/Fm1 Do ";
  const OnePage p = FormPage("0 0 1 1 re f /Fm0 Do 7 w", {manyRuns, "0 0 1 1 re f"});
  const auto doc = vxtest::LoadBytes(p.Build());
  std::ostringstream out;
  TvxRecordingDevice device(out);
  std::vector<size_t> sizes;
  for (int round = 0; round < 2; ++round) {
    DisplayPage(*doc->GetPage(1), &device, 0, 72, 72, false, false);
    sizes.push_back(out.str().size());
    EXPECT_EQ(device.GetPageRun(), nullptr);
  }
  EXPECT_EQ(sizes[1], 2 * sizes[0]);

  const OnePage self = FormPage("", {"/Fm0 Do"});
  const auto selfDoc = vxtest::LoadBytes(self.Build());
  auto* form = static_cast<TvxPDForm*>(selfDoc->GetPage(1)->GetResources()->GetXObject("Fm0"));
  ASSERT_NE(form, nullptr);
  std::ostringstream formOut;
  TvxRecordingDevice formDevice(formOut);
  auto state = TvxPDState::Create(0, 72, 72, nullptr);
  formDevice.DrawForm(state.get(), form);
  EXPECT_EQ(formDevice.GetPageRun(), nullptr);
  size_t draws = 0;
  for (size_t at = 0; (at = formOut.str().find("DrawForm", at)) != std::string::npos; ++at) ++draws;
  EXPECT_EQ(draws, 1u);  // the form's Do of itself is skipped
}

// Four bytes can declare an image of 55 M pixels, and a page can draw it over and over; every
// draw decodes it anew, so the images of a page share one budget of pixels, past which the rest
// of the page is skipped as past the other budgets.
TEST(PageContents, PagesStopAtTheirImageBudget) {
  std::string draws;
  for (int i = 0; i < 100; ++i) draws += "/Im Do ";
  OnePage p = FormPage(draws + "7 w", {}, "/Im 30 0 R");
  p.objects[30] = Stream(
      "/Type /XObject /Subtype /Image /Width 7300 /Height 7600 "
      "/ColorSpace /DeviceRGB /BitsPerComponent 8",
      "1234");
  const Traced t = Trace(p.Build());
  EXPECT_EQ(t.error, "");
  EXPECT_EQ(Count(t, "DrawImage"), static_cast<size_t>(kMaxPageImagePixels / (7300 * 7600)));
  EXPECT_FALSE(Has(t, "UpdateLineWidth w=7"));
  EXPECT_EQ(t.lines.back(), "EndPage");
  int notes = 0;
  for (const auto& d : t.doc->GetBaseDoc()->GetDiagnostics().Entries())
    notes += d.what.find("page content cut: images of more than") != std::string::npos;
  EXPECT_EQ(notes, 1);
}

}  // namespace
}  // namespace vx
