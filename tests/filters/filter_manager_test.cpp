/*
 * Tests how the filter manager turns a stream dictionary's /Filter and /DecodeParms entries into a
 * chain of decoding stages. Most tests pass the Record factory, so each stage is a RecordingStage
 * that keeps the parameters it was built with. StageText and ChainText then print the whole chain
 * as one string, which is compared with the expected text, and the live count shows whether every
 * stage was freed. The remaining tests use the engine's real stages on fixture files and compare
 * the decoded bytes for CCITT, DCT, JBIG2 and multi-filter stream objects.
 */
#include "engine/filters/filter_manager.h"

#include <gtest/gtest.h>

#include "engine/base/exceptions.h"
#include "engine/base/memory_stream.h"
#include "engine/base/platform_stream.h"
#include "engine/filters/ccitt_stream.h"
#include "engine/filters/jbig2_stream.h"
#include "engine/model/containers.h"
#include "engine/model/parser.h"
#include "support/pd_test_doc.h"
#include "support/temp_dir.h"

namespace vx {
namespace {

// A stage that records what the chain builder asked for.
class RecordingStage : public TvxFilterStream {
 public:
  // Every construction adds one to live and the destructor takes it away again. The stage keeps
  // its own copy of the parameters, because the caller's struct may be gone by the time the chain
  // is printed.
  RecordingStage(const TvxFilterParams& p, StreamRef source)
      : TvxFilterStream(std::move(source)), params(p) {
    ++live;
  }
  ~RecordingStage() override { --live; }
  // Reports the kind the manager asked for, not a fixed kind of its own.
  int GetKind() override { return params.kind; }
  TvxFilterParams params;
  // Holds the number of stages still alive. A three-filter chain holds it at 3, and it must be
  // back at 0 once every chain has been dropped.
  static inline int live = 0;
};

// The stage factory handed to MakeDecodedStream. It receives one stage's parameters and the stream
// that stage reads from.
RefPtr<TvxFilterStream> Record(const TvxFilterParams& p, StreamRef source) {
  return MakeRef<RecordingStage>(p, std::move(source));
}

// Prints only the fields that matter for that filter kind. For example, /Predictor 12 /Columns 5
// with the other fields left at their defaults prints "Flate(12,5,1,8)". LZW also prints its
// early-change value.
std::string StageText(TvxStream* s) {
  if (auto* r = dynamic_cast<RecordingStage*>(s)) {
    const TvxFilterParams& p = r->params;
    switch (p.kind) {
      case skFlate:
      case skLZW:
        return std::string(p.kind == skFlate ? "Flate(" : "LZW(") + std::to_string(p.predictor) +
               "," + std::to_string(p.columns) + "," + std::to_string(p.colors) + "," +
               std::to_string(p.bitsPerComponent) +
               (p.kind == skLZW ? "," + std::to_string(p.earlyChange) : "") + ")";
      case skCCITTFax:
        return "CCF(K" + std::to_string(p.k) + ",cols" + std::to_string(p.columns) + ",rows" +
               std::to_string(p.rows) + (p.endOfLine ? ",eol" : "") +
               (p.encodedByteAlign ? ",align" : "") + (p.endOfBlock ? ",eob" : "") +
               (p.blackIs1 ? ",black1" : "") + ")";
      case skDCT:
        return "DCT(" + std::to_string(p.colorTransform) + ")";
      case skJBIG2:
        return std::string("JBIG2(") + (p.decodeFlag ? "decode" : "invert") +
               (p.globals ? ",globals" : "") + ")";
      case skASCIIHex:
        return "AHx";
      case skASCII85:
        return "A85";
      case skRunLength:
        return "RL";
      case skJPX:
        return "JPX";
      default:
        // Unlisted kinds print EOF here, and a non-recording stage of kind skEOF prints EOF below.
        // An unknown filter name therefore reads the same whichever way its stage was built.
        return "EOF";
    }
  }
  if (s && s->GetKind() == skEOF) return "EOF";
  return "raw";
}

// The chain from the top stage down, joined by " > ".
std::string ChainText(TvxStream* top) {
  // Walks down through Source() while the current stage is a filter stream, and prints the first
  // non-filter stream as the last entry. The top stage is the last filter in the array, so
  // [/ASCII85Decode /FlateDecode] prints "Flate(...) > A85 > raw".
  std::string out = StageText(top);
  for (auto* f = dynamic_cast<TvxFilterStream*>(top); f;
       f = dynamic_cast<TvxFilterStream*>(f->Source()))
    out += " > " + StageText(f->Source());
  return out;
}

// Parses text that must hold a dictionary, because the result is cast without a check. When doc is
// given, indirect references resolve through it.
std::unique_ptr<TvxPDDictionary> Dict(const std::string& text, TvxPDBaseDoc* doc = nullptr) {
  auto lexer =
      std::make_unique<TvxPDLexer>(TvxMemoryStream::FromBytes(Bytes(text.begin(), text.end())));
  PDObjectPtr o = TvxPDParser(doc, std::move(lexer), false).GetObj();
  return std::unique_ptr<TvxPDDictionary>(static_cast<TvxPDDictionary*>(o.release()));
}

// Gives the dictionary to the manager along with a one-byte source and returns "nil" when no
// stream comes back. The pointer check confirms that the stream object holds that same dictionary.
std::string Build(const std::string& dictText, TvxPDBaseDoc* doc = nullptr) {
  auto dict = Dict(dictText, doc);
  TvxPDDictionary* raw = dict.get();
  auto stream = TvxPDFilterManager::MakeDecodedStream(std::move(dict),
                                                      TvxMemoryStream::FromBytes({'x'}), &Record);
  if (!stream) return "nil";
  EXPECT_EQ(stream->GetDictionary(), raw);
  return ChainText(stream->GetStream());
}

// /F, /DP and the short filter names work the same as the long forms. Parameters that are missing
// or of the wrong type fall back to defaults: Flate 1,1,1,8, CCITT K0 with 1728 columns, 0 rows
// and eob, and DCT -1. So /Columns 2480.0 and /BlackIs1 1 are ignored. Names are case-sensitive,
// and an unknown name or /Crypt becomes an EOF stage. A non-name array item also becomes an EOF
// stage and ends the chain there, which drops /A85. A non-name /Filter, or parameters with no
// filter, give no stream at all.
TEST(FilterManager, ParameterShapes) {
  struct Case {
    const char* dict;
    const char* chain;
  } cases[] = {
      {"<< >>", "raw"},
      {"<< /Filter [] >>", "raw"},
      {"<< /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 5 >> >>",
       "Flate(12,5,1,8) > raw"},
      {"<< /F /Fl /DP << /Predictor 2 >> >>", "Flate(2,1,1,8) > raw"},
      {"<< /F /AHx >>", "AHx > raw"},
      {"<< /Filter /ASCIIHexDecode >>", "AHx > raw"},
      {"<< /F /A85 >>", "A85 > raw"},
      {"<< /F /RL >>", "RL > raw"},
      {"<< /Filter /JPXDecode >>", "JPX > raw"},
      {"<< /F /LZW /DP << /EarlyChange 0 /Predictor 15 /Colors 3 /BitsPerComponent 16 >> >>",
       "LZW(15,1,3,16,0) > raw"},
      {"<< /F /CCF /DP << /K -1 /Columns 2480 /Rows 99 /EndOfLine true /EncodedByteAlign true "
       "/EndOfBlock false /BlackIs1 true >> >>",
       "CCF(K-1,cols2480,rows99,eol,align,black1) > raw"},
      {"<< /Filter /CCITTFaxDecode /DecodeParms << /Columns 2480.0 /BlackIs1 1 >> >>",
       "CCF(K0,cols1728,rows0,eob) > raw"},
      {"<< /F /DCT /DP << /ColorTransform 0 >> >>", "DCT(0) > raw"},
      {"<< /Filter /DCTDecode >>", "DCT(-1) > raw"},
      {"<< /Filter [/ASCII85Decode /FlateDecode] /DecodeParms [null << /Predictor 12 /Columns 4 "
       ">>] >>",
       "Flate(12,4,1,8) > A85 > raw"},
      // An empty parameter dictionary gives its own filter the defaults, and only that one.
      {"<< /Filter [/FlateDecode] /DecodeParms [<< >> << /Predictor 12 >>] >>",
       "Flate(1,1,1,8) > raw"},
      {"<< /Filter [/A85 /Fl] /DecodeParms [<< >> << /Predictor 12 >>] >>",
       "Flate(12,1,1,8) > A85 > raw"},
      {"<< /Filter [/Fl /Fl] /DecodeParms [<< /Predictor 11 >>] >>",
       "Flate(1,1,1,8) > Flate(11,1,1,8) > raw"},
      // Parameters reach array items only from a parameter array, and a single filter only
      // from a dictionary.
      {"<< /Filter [/FlateDecode] /DecodeParms << /Predictor 12 >> >>", "Flate(1,1,1,8) > raw"},
      {"<< /Filter /FlateDecode /DecodeParms [<< /Predictor 12 >>] >>", "Flate(1,1,1,8) > raw"},
      {"<< /Filter /FlateDecode /DecodeParms [] >>", "Flate(1,1,1,8) > raw"},
      {"<< /Filter /flatedecode >>", "EOF > raw"},
      {"<< /Filter /Crypt >>", "EOF > raw"},
      {"<< /Filter [/FlateDecode 5 /A85] >>", "EOF > Flate(1,1,1,8) > raw"},
      {"<< /Filter 5 >>", "nil"},
      {"<< /DecodeParms << /Predictor 12 >> >>", "nil"},
      {"<< /Filter /JBIG2Decode >>", "JBIG2(decode) > raw"},
      {"<< /Filter /JBIG2Decode /Decode [0 1] >>", "JBIG2(decode) > raw"},
      {"<< /Filter /JBIG2Decode /Decode [0.0 1] >>", "JBIG2(decode) > raw"},
      {"<< /Filter /JBIG2Decode /Decode [1 0] >>", "JBIG2(invert) > raw"},
      {"<< /Filter /JBIG2Decode /Decode [] >>", "JBIG2(invert) > raw"},
      {"<< /Filter /JBIG2Decode /Decode 0 >>", "JBIG2(invert) > raw"},
  };
  // Each Build drops its chain before returning, so the live count must be zero after the last
  // case.
  for (const Case& c : cases) EXPECT_EQ(Build(c.dict), c.chain) << c.dict;
  EXPECT_EQ(RecordingStage::live, 0);
}

// Filter names and parameters may be indirect references, both directly and inside arrays.
// /JBIG2Globals is honoured only from a parameter dictionary, never from an array item.
TEST(FilterManager, ReferencesAndGlobals) {
  vxtest::TestDoc doc;
  doc.Put(3, std::make_unique<TvxPDName>("FlateDecode"));
  doc.Put(4, Dict("<< /Predictor 10 >>"));
  doc.Put(5, std::make_unique<TvxPDStream>(TvxMemoryStream::FromBytes({'g'}),
                                           std::make_unique<TvxPDDictionary>()));
  EXPECT_EQ(Build("<< /Filter 3 0 R /DecodeParms 4 0 R >>", &doc), "Flate(10,1,1,8) > raw");
  EXPECT_EQ(Build("<< /Filter [3 0 R] /DecodeParms [4 0 R] >>", &doc), "Flate(10,1,1,8) > raw");
  EXPECT_EQ(Build("<< /Filter /JBIG2Decode /DecodeParms << /JBIG2Globals 5 0 R >> >>", &doc),
            "JBIG2(decode,globals) > raw");
  EXPECT_EQ(Build("<< /Filter /JBIG2Decode /DecodeParms [<< /JBIG2Globals 5 0 R >>] >>", &doc),
            "JBIG2(decode) > raw");
}

TEST(FilterManager, DeepChainsStopAt32Stages) {
  std::string names;
  for (int i = 0; i < 1000; ++i) names += "/AHx ";
  // Asks for 1000 stages. The test counts the "AHx" entries in the printed chain, which equals the
  // number of stages actually built.
  const std::string chain = Build("<< /Filter [" + names + "] >>");
  size_t stages = 0;
  for (size_t at = 0; (at = chain.find("AHx", at)) != std::string::npos; ++at) ++stages;
  EXPECT_EQ(stages, static_cast<size_t>(TvxPDFilterManager::kMaxStages));
  EXPECT_EQ(RecordingStage::live, 0);
}

// A missing dictionary and a missing source each raise their own exception type.
TEST(FilterManager, MissingInputsRaise) {
  EXPECT_THROW(TvxPDFilterManager::MakeDecodedStream(nullptr, TvxMemoryStream::FromBytes({})),
               PDBaseExceptions::ExInvalidObject);
  EXPECT_THROW(TvxPDFilterManager::MakeDecodedStream(Dict("<< >>"), nullptr),
               PDBaseExceptions::ExInvalidStream);
}

TEST(FilterManager, FreeingTheStreamObjectFreesTheChain) {
  StreamRef source = TvxMemoryStream::FromBytes({'a', 'b'});
  const StreamRef raw = source;  // watches the window's count from outside
  {
    auto stream = TvxPDFilterManager::MakeDecodedStream(Dict("<< /Filter [/A85 /Fl /RL] >>"),
                                                        std::move(source), &Record);
    EXPECT_EQ(RecordingStage::live, 3);
    // One reference is held by raw, and one by the bottom stage while the chain is alive.
    EXPECT_EQ(raw->RefCount(), 2);
  }
  EXPECT_EQ(RecordingStage::live, 0);
  EXPECT_EQ(raw->RefCount(), 1);
}

TEST(FilterManager, EngineStagesReadTheirData) {
  // A name no stage answers to reads as the end-of-data stream.
  auto stream = TvxPDFilterManager::MakeDecodedStream(Dict("<< /Filter /NoSuchDecode >>"),
                                                      TvxMemoryStream::FromBytes({'a', 'b'}));
  ASSERT_TRUE(stream);
  TvxStream* top = stream->GetStream();
  // The EOF stage yields nothing. GetChar on the stream object still returns the two source bytes
  // and then -1.
  stream->Reset();
  EXPECT_EQ(top->GetKind(), skEOF);
  EXPECT_EQ(top->LookChar(), -1);
  EXPECT_EQ(stream->GetChar(), 'a');
  EXPECT_EQ(stream->GetChar(), 'b');
  EXPECT_EQ(stream->GetChar(), -1);
  uint8_t buf[4];
  EXPECT_EQ(top->ReadBytes(buf, 4), 0);
  // Seeking does not give the EOF stage a size.
  top->Seek(1, 0);
  EXPECT_EQ(top->GetSize(), 0);
}

// Resets first, so every call decodes from the start of the chain.
Bytes Decoded(TvxStream& s) {
  s.Reset();
  return s.ReadAll();
}

// Decodes a G4 fax fixture once with a TvxCCITTStream built directly, then through the manager
// with matching parameters, and expects identical output.
TEST(FilterManager, FaxStageTakesItsParameters) {
  const std::string text =
      vxtest::ReadFile(std::string(RASTRIX_TEST_DATA_DIR) + "/filters/ccitt/text_1728.g4.fax");
  ASSERT_FALSE(text.empty());
  const Bytes fax(text.begin(), text.end());
  const StreamRef raw = TvxMemoryStream::FromBytes(fax);
  TvxCCITTStream direct(raw, -1, false, false, 1728, 0, true, true);
  const Bytes expected = Decoded(direct);
  // One 1728-pixel row is 1728 / 8 = 216 bytes, so the decoded image must have more than one row.
  ASSERT_GT(expected.size(), 216u);
  // /Columns 1728.0 is not an integer: the default 1728 stands.
  for (const char* parms : {"<< /K -1 /Columns 1728 /BlackIs1 true >>",
                            "<< /K -1 /Columns 1728.0 /BlackIs1 true /Rows 0.5 >>"}) {
    auto stream = TvxPDFilterManager::MakeDecodedStream(
        Dict(std::string("<< /F /CCF /DP ") + parms + " >>"), TvxMemoryStream::FromBytes(fax));
    EXPECT_EQ(stream->GetStream()->GetKind(), skCCITTFax);
    EXPECT_EQ(Decoded(*stream->GetStream()), expected) << parms;
  }
}

// The default transform (-1) and /ColorTransform 0 must give output of the same size but different
// bytes. The non-integer 0.0 is ignored, so it gives the default's output.
TEST(FilterManager, DCTStageTakesItsColorTransform) {
  const std::string jpeg = vxtest::ReadFile(std::string(RASTRIX_TEST_DATA_DIR) + "/dct/ycc444.jpg");
  ASSERT_FALSE(jpeg.empty());
  auto decode = [&](const std::string& dict) {
    auto stream = TvxPDFilterManager::MakeDecodedStream(
        Dict(dict), TvxMemoryStream::FromBytes(Bytes(jpeg.begin(), jpeg.end())));
    EXPECT_EQ(stream->GetStream()->GetKind(), skDCT);
    return Decoded(*stream->GetStream());
  };
  const Bytes transformed = decode("<< /Filter /DCTDecode >>");
  const Bytes untransformed = decode("<< /F /DCT /DP << /ColorTransform 0 >> >>");
  ASSERT_FALSE(transformed.empty());
  EXPECT_EQ(untransformed.size(), transformed.size());
  EXPECT_NE(untransformed, transformed);
  EXPECT_EQ(decode("<< /F /DCT /DP << /ColorTransform 0.0 >> >>"), transformed);
}

std::string ChainFixture(const std::string& name) {
  return vxtest::ReadFile(std::string(RASTRIX_TEST_DATA_DIR) + "/filters/chains/" + name);
}

// Wraps each fixture in a one-object file whose /Length is the fixture's size. The stream object
// must decode that fixture to plain.bin.
TEST(FilterManager, StreamObjectsDecodeThroughTheirChains) {
  const std::string plain = ChainFixture("plain.bin");
  ASSERT_FALSE(plain.empty());
  const struct {
    const char* fixture;
    const char* entries;
  } cases[] = {
      {"ahx_fl.bin", "/Filter [/ASCIIHexDecode /FlateDecode]"},
      {"a85_rl.bin", "/Filter [/A85 /RL] /DecodeParms [null null]"},
      {"fl_png.bin", "/Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 30 >>"},
  };
  for (const auto& c : cases) {
    const std::string data = ChainFixture(c.fixture);
    const std::string file = "1 0 obj\n<< /Length " + std::to_string(data.size()) + " " +
                             c.entries + " >>\nstream\r\n" + data + "\nendstream\nendobj\n";
    vxtest::TestDoc doc(file);
    auto* stream = static_cast<TvxPDStream*>(doc.GetObject(1));
    ASSERT_TRUE(stream && stream->IsStream()) << c.fixture;
    // Twice: every Reset starts the whole chain over.
    for (int pass = 0; pass < 2; ++pass) {
      const Bytes got = Decoded(*stream->GetStream());
      EXPECT_EQ(std::string(got.begin(), got.end()), plain) << c.fixture << " pass " << pass;
    }
  }
}

Bytes Jbig2Fixture(const std::string& name) {
  const std::string text =
      vxtest::ReadFile(std::string(RASTRIX_TEST_DATA_DIR) + "/filters/jbig2/" + name);
  return Bytes(text.begin(), text.end());
}

// Object 5 holds the globals stream. Passed from a parameter dictionary, the globals yield a
// non-empty page bitmap. Passed through an array, they do not reach the stage, so the result
// differs.
TEST(FilterManager, JBIG2StageGetsItsGlobalsFromTheDocument) {
  vxtest::TestDoc doc;
  doc.Put(5, std::make_unique<TvxPDStream>(TvxMemoryStream::FromBytes(Jbig2Fixture("text.globals")),
                                           std::make_unique<TvxPDDictionary>()));
  auto page = [&](const std::string& dict) {
    auto stream = TvxPDFilterManager::MakeDecodedStream(
        Dict(dict, &doc), TvxMemoryStream::FromBytes(Jbig2Fixture("text.jb2")));
    EXPECT_EQ(stream->GetStream()->GetKind(), skJBIG2);
    // The cast depends on the kind check above. A missing bitmap counts as empty output.
    TMemoryStream* bmp = static_cast<TvxJBIG2Stream*>(stream->GetStream())->GetBitmapStream();
    return bmp ? bmp->Bytes() : Bytes();
  };
  const Bytes withGlobals =
      page("<< /Filter /JBIG2Decode /DecodeParms << /JBIG2Globals 5 0 R >> >>");
  ASSERT_FALSE(withGlobals.empty());
  // The page's symbols live in the globals, which a parameter array does not hand over.
  EXPECT_NE(page("<< /Filter /JBIG2Decode /DecodeParms [<< /JBIG2Globals 5 0 R >>] >>"),
            withGlobals);
}

}  // namespace
}  // namespace vx
