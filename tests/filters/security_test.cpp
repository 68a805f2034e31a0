/*
 * Tests the standard security handler: reading /Encrypt settings, checking passwords, deciphering
 * streams and strings, refusing unsupported encryption, and enciphering output that the engine and
 * qpdf can read back. Each fixture name.enc file holds whitespace-separated keys and values that
 * LoadSettings turns into TvxEncryptionSettings, and tab-separated tables read by ReadTable give
 * the expected results per fixture. A TvxCryptStream built over settings must pass Authenticate
 * with a password before Reset and reading yield plain data; otherwise it yields no bytes. The
 * writer tests run the other way: a TvxCryptStream over a sink enciphers on write, and its
 * TvxEncrypt supplies /O, /U, /P and /ID for a reader or for a file qpdf opens.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/base/exceptions.h"
#include "engine/base/memory_stream.h"
#include "engine/base/platform_stream.h"
#include "engine/filters/crypt_stream.h"
#include "engine/filters/encryption_settings.h"
#include "engine/filters/standard_security.h"
#include "model/pdf_builder.h"
#include "support/temp_dir.h"

namespace vx {
namespace {

const std::string kDir = std::string(RASTRIX_TEST_DATA_DIR) + "/security/";

// Pairs of hex digits become bytes; an odd trailing digit is ignored.
Bytes Unhex(const std::string& hex) {
  Bytes out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// Lowercase, two characters per byte; used for table comparisons and for hex strings written into
// PDF text.
std::string Hex(const Bytes& b) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (uint8_t c : b) {
    s += digits[c >> 4];
    s += digits[c & 15];
  }
  return s;
}

// Copies the bytes into a std::string unchanged, embedded zero bytes included, for the
// string-based calls.
std::string AsText(const Bytes& b) {
  return std::string(b.begin(), b.end());
}

// The settings a document fills from /Encrypt and /ID, as the fixture maker wrote them down.
TvxEncryptionSettings LoadSettings(const std::string& fixture) {
  // A missing file records a failure; the loop then reads nothing and the settings stay at their
  // defaults.
  std::ifstream in(kDir + fixture + ".enc");
  EXPECT_TRUE(in) << fixture;
  TvxEncryptionSettings s;
  std::string key;
  // Tokens are read as key then value; unknown keys are skipped along with their value.
  while (in >> key) {
    std::string value;
    in >> value;
    if (key == "Filter") s.Filter = value;
    if (key == "V") s.V = std::stoi(value);
    if (key == "R") s.R = std::stoi(value);
    if (key == "Length") s.Length = std::stoi(value);
    if (key == "O") s.O = Unhex(value);
    if (key == "U") s.U = Unhex(value);
    if (key == "P") s.PermissionFlags = std::stoi(value);
    if (key == "ID") s.SetFileID(Unhex(value));
    if (key == "EncryptMetadata") s.EncryptMetadata = value == "1";
    if (key == "StmF") s.StreamFilter = value;
    if (key == "StrF") s.StringFilter = value;
    // CF takes a third token, so a line like "CF StdCF V2" maps the filter named StdCF to the
    // method V2.
    if (key == "CF") {
      std::string method;
      in >> method;
      s.CryptFilterMethods[value] = method;
    }
  }
  return s;
}

// Blank lines and lines starting with # are skipped; the rest split on tabs only, so cells may
// contain spaces.
std::vector<std::vector<std::string>> ReadTable(const std::string& name) {
  std::ifstream in(kDir + name);
  std::vector<std::vector<std::string>> rows;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> cells;
    std::istringstream split(line);
    for (std::string cell; std::getline(split, cell, '\t');) cells.push_back(cell);
    rows.push_back(cells);
  }
  return rows;
}

// flags is eight '0' or '1' characters in the order below; starting from all granted, a '0'
// removes its permission if it counts at this revision, so at revision 2 "00000000" removes only
// copy, print, annotations and modifications.
TvxUserPermissions FromQpdfFlags(const std::string& flags, int revision) {
  // qpdf lists: accessibility, copy, print, high-resolution print, assembly, forms,
  // annotations, other modifications. Below revision 3 only the four /P bits 3 to 6 count;
  // the other four stay granted.
  const TvxUserPermissionsType order[] = {AllowAccessibility, AllowCopy,        AllowPrint,
                                          AllowHighResPrint,  AllowDocAssembly, AllowFormFill,
                                          AllowAnnotation,    AllowModify};
  TvxUserPermissions p = TvxUserPermissions::All();
  for (int i = 0; i < 8; ++i) {
    const bool counts = revision >= 3 || order[i] == AllowCopy || order[i] == AllowPrint ||
                        order[i] == AllowAnnotation || order[i] == AllowModify;
    if (counts && flags[i] == '0') p.Exclude(order[i]);
  }
  return p;
}

// Each auth.tsv row gives a fixture, a password ("-" for empty), which password it matches (owner,
// user or none), the user password the owner password should recover, and qpdf's eight permission
// flags.
TEST(StandardSecurity, AuthenticationMatchesQpdf) {
  const auto rows = ReadTable("auth.tsv");
  ASSERT_EQ(rows.size(), 36u);
  for (const auto& row : rows) {
    const std::string& fixture = row[0];
    const std::string password = row[1] == "-" ? "" : row[1];
    const std::string& match = row[2];
    const std::string recovered = row[3] == "-" ? "" : row[3];
    SCOPED_TRACE(fixture + " with \"" + password + "\"");

    const TvxEncryptionSettings settings = LoadSettings(fixture);
    // Checking a password needs no source stream; object 0 and generation 0 only matter for
    // deciphering.
    TvxCryptStream check(nullptr, settings, 0, 0);
    TvxEncryptionSettings found;
    const bool ok = check.Authenticate(found, password);
    EXPECT_EQ(ok, match != "none");
    // A failed check leaves found at its defaults: not enabled, owner access, no user password and
    // default permissions.
    if (match == "none") {
      EXPECT_FALSE(found.Enabled);
      EXPECT_TRUE(found.OwnerAccess);
      EXPECT_TRUE(found.UserPassword.empty());
      EXPECT_EQ(found.UserPermissions, TvxUserPermissions());
      continue;
    }
    EXPECT_TRUE(found.Enabled);
    // Revision 2 fixtures are 40-bit; every later revision here is 128-bit.
    EXPECT_EQ(found.Level, settings.R == 2 ? el40Bit : el128Bit);
    // The owner password gives owner access, all permissions and the recovered user password.
    if (match == "owner") {
      EXPECT_TRUE(found.OwnerAccess);
      EXPECT_EQ(found.OwnerPassword, password);
      EXPECT_EQ(found.UserPassword, recovered);
      EXPECT_EQ(found.UserPermissions, TvxUserPermissions::All());
    } else {
      EXPECT_FALSE(found.OwnerAccess);
      EXPECT_EQ(found.UserPassword, password);
      // With the user password, OwnerPassword is filled with a value beginning "RxOwner-" rather
      // than a password that was tried.
      EXPECT_EQ(found.OwnerPassword.rfind("RxOwner-", 0), 0u);
      EXPECT_EQ(found.UserPermissions.Bits(), FromQpdfFlags(row[4], settings.R).Bits());
    }
  }
}

// Every checked stream and string deciphers to what qpdf's decryption gives, through the
// stream path (read twice across a Reset, byte by byte and in bulk) and the string path, and
// with either password.
TEST(StandardSecurity, DecryptedObjectsMatchQpdf) {
  // Each objects.tsv row gives a fixture, object number, generation, ciphertext and expected plain
  // text in hex.
  const auto rows = ReadTable("objects.tsv");
  ASSERT_EQ(rows.size(), 36u);
  for (const auto& row : rows) {
    const std::string& fixture = row[0];
    const int object = std::stoi(row[1]), generation = std::stoi(row[2]);
    const Bytes encrypted = Unhex(row[3]), plain = Unhex(row[4]);
    SCOPED_TRACE(fixture + " object " + row[1]);
    const TvxEncryptionSettings settings = LoadSettings(fixture);
    // Fixtures whose names contain "empty" or "cleartext" have an empty user password; the others
    // use "user".
    const bool emptyUser = fixture.find("empty") != std::string::npos ||
                           fixture.find("cleartext") != std::string::npos;
    for (const std::string& password :
         {std::string("owner"), std::string(emptyUser ? "" : "user")}) {
      TvxCryptStream stream(TvxMemoryStream::FromBytes(encrypted), settings, object, generation);
      TvxEncryptionSettings found;
      ASSERT_TRUE(stream.Authenticate(found, password));
      // Reading twice across Reset must give the same plain text both in bulk and byte by byte, so
      // Reset has to restart deciphering at the start of the data.
      stream.Reset();
      EXPECT_EQ(stream.ReadAll(), plain);
      stream.Reset();
      Bytes again;
      for (int c; (c = stream.Next()) >= 0;) again.push_back(static_cast<uint8_t>(c));
      EXPECT_EQ(again, plain);
      // Reading sets up no encryptor; in the writer test HasEncryptor turns true only after a
      // write.
      EXPECT_FALSE(stream.HasEncryptor());

      // DecryptString takes the password itself rather than an authenticated stream and returns an
      // empty optional when the password fails.
      const auto text =
          TvxCryptStream::DecryptString(AsText(encrypted), settings, password, object, generation);
      ASSERT_TRUE(text.has_value());
      EXPECT_EQ(*text, plain);
    }
  }
}

TEST(StandardSecurity, WrongPasswordOrNoAuthenticationGivesNoData) {
  const TvxEncryptionSettings settings = LoadSettings("r3_128_user");
  const Bytes secret = {1, 2, 3, 4, 5};
  // This stream is never authenticated: it reports size 0 and, even after Reset, GetChar gives -1.
  TvxCryptStream never(TvxMemoryStream::FromBytes(secret), settings, 4, 0);
  EXPECT_EQ(never.GetKind(), skDecrypt);
  EXPECT_EQ(never.GetSize(), 0);
  never.Reset();
  EXPECT_EQ(never.GetChar(), -1);

  TvxCryptStream wrong(TvxMemoryStream::FromBytes(secret), settings, 4, 0);
  TvxEncryptionSettings found;
  EXPECT_FALSE(wrong.Authenticate(found, "wrong"));
  // After a failed Authenticate the stream also gives -1, with no Reset needed.
  EXPECT_EQ(wrong.LookChar(), -1);
  EXPECT_FALSE(TvxCryptStream::DecryptString("abc", settings, "wrong", 4, 0).has_value());
}

// The first 32 bytes of a password count: the user password padded to 32 and followed by
// anything still opens the document.
TEST(StandardSecurity, PasswordsAreCutTo32Bytes) {
  // PadPassword gives 32 bytes; text appended past them still passes the check (0), while the
  // shorter "use" fails (-1), so only the first 32 bytes count.
  const TvxEncryptionSettings settings = LoadSettings("r2_40_user");
  const TvxPaddedPassword padded = PadPassword("user");
  const std::string longer = std::string(padded.begin(), padded.end()) + "anything after";
  TvxDecrypt decrypt(std::string_view(), settings, 1, 0);
  EXPECT_EQ(decrypt.CheckUserPassword(longer), 0);
  EXPECT_EQ(decrypt.CheckUserPassword("use"), -1);
  // An empty password unpads to empty, and a 40-character one comes back cut to 32.
  EXPECT_EQ(UnpadPassword(PadPassword("")), "");
  EXPECT_EQ(UnpadPassword(PadPassword(std::string(40, 'x'))), std::string(32, 'x'));
}

// The object key is the file key length plus 5, capped at 16: 5 gives 10, 7 gives 12, and 16 stays
// 16.
TEST(StandardSecurity, ObjectKeyLengthFollowsTheFileKey) {
  TvxKey fileKey;
  fileKey.length = 5;
  EXPECT_EQ(ObjectKey(fileKey, 12, 0).length, 10);
  fileKey.length = 7;
  EXPECT_EQ(ObjectKey(fileKey, 12, 0).length, 12);
  fileKey.length = 16;
  EXPECT_EQ(ObjectKey(fileKey, 12, 0).length, 16);
}

// A 40-bit reader with the user password and /P -3904 loses print, modify, copy and
// annotations; the permissions /P cannot express at revision 2 stay granted.
TEST(StandardSecurity, RevisionTwoUserPermissions) {
  // The inputs are built by hand: /O from the owner and user passwords, then /U from the file key
  // that the user password "u" yields.
  TvxHandlerInputs in;
  in.revision = 2;
  in.keyLength = 5;
  in.P = -3904;
  in.FileID = {9, 8, 7, 6};
  in.O = ComputeOwnerEntry(PadPassword("o"), PadPassword("u"), 2, 5);
  in.U = ComputeUserEntry(in, ComputeFileKey(in, PadPassword("u")));
  TvxEncryptionSettings settings;
  settings.V = 1;
  settings.R = 2;
  settings.Length = 40;
  settings.O.assign(in.O.begin(), in.O.end());
  settings.U.assign(in.U.begin(), in.U.end());
  settings.PermissionFlags = in.P;
  settings.FileID = in.FileID;

  TvxCryptStream stream(nullptr, settings, 1, 0);
  TvxEncryptionSettings found;
  ASSERT_TRUE(stream.Authenticate(found, "u"));
  // Only the four permissions revision 2 /P can withhold are removed; the others stay granted.
  TvxUserPermissions expected = TvxUserPermissions::All();
  for (auto p : {AllowPrint, AllowModify, AllowCopy, AllowAnnotation}) expected.Exclude(p);
  EXPECT_EQ(found.UserPermissions, expected);
  EXPECT_EQ(found.Level, el40Bit);
}

// The key found for a password is kept with the document's settings; it is only reused while
// the settings still describe the same encryption.
TEST(StandardSecurity, KeyCacheFollowsTheSettings) {
  // Authenticating twice with "user" must succeed both times; afterwards the settings' cache has
  // an entry for "user" and none for "owner", which was never tried.
  TvxEncryptionSettings settings = LoadSettings("r3_128_user");
  TvxEncryptionSettings found;
  EXPECT_TRUE(TvxCryptStream(nullptr, settings, 0, 0).Authenticate(found, "user"));
  EXPECT_TRUE(TvxCryptStream(nullptr, settings, 0, 0).Authenticate(found, "user"));
  EXPECT_NE(settings.KeyCache()->Find(TvxHandlerInputs::From(settings), "user"), nullptr);
  EXPECT_EQ(settings.KeyCache()->Find(TvxHandlerInputs::From(settings), "owner"), nullptr);

  // Flipping one bit of /U changes the handler inputs, so the cached key must not be reused and
  // the user password no longer opens the document.
  settings.U[0] ^= 1;
  TvxEncryptionSettings again;
  EXPECT_FALSE(TvxCryptStream(nullptr, settings, 0, 0).Authenticate(again, "user"));
  EXPECT_FALSE(again.Enabled);
}

TEST(StandardSecurity, UnsupportedEncryptionIsRefused) {
  // The AES fixtures fail CheckEncryptionSupported and make Authenticate throw; the message names
  // the method or revision and never the password tried, and found stays disabled.
  for (const char* fixture : {"aes128", "aes256"}) {
    const TvxEncryptionSettings settings = LoadSettings(fixture);
    EXPECT_THROW(CheckEncryptionSupported(settings), ExUnsupportedEncryption);
    TvxCryptStream stream(nullptr, settings, 0, 0);
    TvxEncryptionSettings found;
    try {
      stream.Authenticate(found, "owner");
      ADD_FAILURE() << fixture << " authenticated";
    } catch (const ExUnsupportedEncryption& e) {
      EXPECT_STREQ(e.ClassName(), "ExUnsupportedEncryption");
      EXPECT_EQ(e.Message().rfind("Unsupported encryption: ", 0), 0u);
      // fixture[3] is '1' for "aes128" and '2' for "aes256", choosing which text the message must
      // name.
      EXPECT_NE(e.Message().find(fixture[3] == '1' ? "AESV2" : "revision 6"), std::string::npos)
          << e.Message();
      EXPECT_EQ(e.Message().find("owner"), std::string::npos);
    }
    EXPECT_FALSE(found.Enabled);
  }

  // Each case edits a supported revision 4 fixture and names text the reason from
  // UnsupportedEncryption must contain; an empty text means the edit stays supported and the
  // reason is empty.
  struct Case {
    void (*edit)(TvxEncryptionSettings&);
    const char* says;  // empty: supported
  };
  const Case cases[] = {
      {[](TvxEncryptionSettings& s) { s.Filter = "Adobe.PubSec"; },
       "security handler /Adobe.PubSec"},
      {[](TvxEncryptionSettings& s) { s.Filter.clear(); }, "no security handler"},
      {[](TvxEncryptionSettings& s) { s.R = 5; }, "revision 5"},
      {[](TvxEncryptionSettings& s) { s.V = 3; }, "algorithm version 3"},
      {[](TvxEncryptionSettings& s) { s.V = 5; }, "algorithm version 5"},
      {[](TvxEncryptionSettings& s) { s.StreamFilter = "Other"; },
       "crypt filter /Other is not defined"},
      {[](TvxEncryptionSettings& s) { s.CryptFilterMethods["StdCF"] = "None"; },
       "without a method"},
      {[](TvxEncryptionSettings& s) { s.CryptFilterMethods["StdCF"] = "AESV3"; }, "AESV3"},
      {[](TvxEncryptionSettings& s) { s.StringFilter = "Identity"; }, ""},
      {[](TvxEncryptionSettings& s) { s.StreamFilter.clear(); }, ""},
      {[](TvxEncryptionSettings&) {}, ""},
  };
  for (const Case& c : cases) {
    TvxEncryptionSettings s = LoadSettings("r4_v2_user");
    c.edit(s);
    const std::string why = UnsupportedEncryption(s);
    if (*c.says == 0)
      EXPECT_EQ(why, "");
    else
      EXPECT_NE(why.find(c.says), std::string::npos) << why;
  }
}

// Values no genuine document has are refused or fail to authenticate, never crash: short or
// missing /O, /U and /ID, impossible versions and revisions. An impossible /Length is read as
// 128 bits and a missing /R follows the level, so the document still opens.
TEST(StandardSecurity, DamagedSettingsFailQuietly) {
  // opens says whether the "user" password must still succeed after the edit.
  struct Case {
    void (*edit)(TvxEncryptionSettings&);
    bool opens;
  };
  const Case cases[] = {
      {[](TvxEncryptionSettings& s) { s.O.clear(); }, false},
      {[](TvxEncryptionSettings& s) { s.U.resize(3); }, false},
      {[](TvxEncryptionSettings& s) { s.FileID.clear(); }, false},
      {[](TvxEncryptionSettings& s) { s.FileID.assign(100000, 0xAB); }, false},
      {[](TvxEncryptionSettings& s) { s.V = -1; }, false},
      {[](TvxEncryptionSettings& s) { s.R = -3; }, false},
      {[](TvxEncryptionSettings& s) { s.Length = 1000; }, true},
      {[](TvxEncryptionSettings& s) { s.Length = -8; }, true},
      {[](TvxEncryptionSettings& s) { s.R = 0; }, true},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    TvxEncryptionSettings s = LoadSettings("r3_128_user");
    cases[i].edit(s);
    TvxCryptStream stream(TvxMemoryStream::FromBytes({1, 2, 3}), s, 1, 0);
    TvxEncryptionSettings found;
    bool ok = false;
    // Some edits make Authenticate throw ExUnsupportedEncryption; that counts as not opening, and
    // ok stays false.
    try {
      ok = stream.Authenticate(found, "user");
    } catch (const ExUnsupportedEncryption&) {
    }
    EXPECT_EQ(ok, cases[i].opens) << "case " << i;
    // Reset runs even after a failed or refused check and must not throw; a stream that did not
    // open then gives -1.
    stream.Reset();
    if (!ok) {
      EXPECT_EQ(stream.GetChar(), -1) << "case " << i;
    }
  }
}

TEST(StandardSecurity, IdentityCryptFiltersLeaveDataPlain) {
  TvxEncryptionSettings s = LoadSettings("r4_v2_user");
  // Both start encrypted; naming Identity for streams, and clearing the string filter, turn each
  // off, while a fixture without crypt filters still encrypts streams.
  EXPECT_TRUE(s.EncryptsStreams());
  EXPECT_TRUE(s.EncryptsStrings());
  s.StreamFilter = "Identity";
  s.StringFilter.clear();
  EXPECT_FALSE(s.EncryptsStreams());
  EXPECT_FALSE(s.EncryptsStrings());
  EXPECT_TRUE(LoadSettings("r3_128_user").EncryptsStreams());
}

// The writer's values open with both passwords through the reader, and the permissions given
// to the writer come back to a user-password reader.
TEST(StandardSecurity, WriterOutputAuthenticatesAndDeciphers) {
  for (TvxPDFEncryptionLevel level : {el40Bit, el128Bit}) {
    TvxEncryptionSettings writer;
    writer.Enabled = true;
    writer.Level = level;
    writer.OwnerPassword = "boss";
    writer.UserPassword = "reader";
    writer.UserPermissions.Include(AllowPrint);
    writer.UserPermissions.Include(AllowCopy);
    if (level == el128Bit) writer.UserPermissions.Include(AllowAccessibility);

    auto sink = std::make_shared<TMemoryStream>();
    TvxCryptStream encryptStream(MakeRef<TvxMemoryStream>(sink, 0, 0, false), writer, 7, 0,
                                 "D:20240101120000");
    // The encryptor is made on the first write, not when the stream is built.
    EXPECT_FALSE(encryptStream.HasEncryptor());
    const std::string message = "Plain text of object 7";
    encryptStream.WriteString(message);
    ASSERT_TRUE(encryptStream.HasEncryptor());
    const TvxEncrypt& e = encryptStream.Encryptor();
    const Bytes cipher = sink->Bytes();
    // The cipher keeps the length, so the output is as long as the message yet differs from it.
    ASSERT_EQ(cipher.size(), message.size());
    EXPECT_NE(AsText(cipher), message);

    // The reader's settings are rebuilt only from what the encryptor exposes, as a file's /Encrypt
    // and /ID would carry them.
    TvxEncryptionSettings read;
    read.V = level == el40Bit ? 1 : 2;
    read.R = e.Revision();
    read.Length = level == el40Bit ? 40 : 128;
    read.O.assign(e.O().begin(), e.O().end());
    read.U.assign(e.U().begin(), e.U().end());
    read.PermissionFlags = e.P();
    read.FileID = e.FileID();
    for (const char* password : {"boss", "reader"}) {
      const auto plain = TvxCryptStream::DecryptString(AsText(cipher), read, password, 7, 0);
      ASSERT_TRUE(plain.has_value()) << password;
      EXPECT_EQ(AsText(*plain), message);
    }
    TvxEncryptionSettings found;
    ASSERT_TRUE(TvxCryptStream(nullptr, read, 7, 0).Authenticate(found, "reader"));
    TvxUserPermissions expected = writer.UserPermissions;
    // At 40 bits the four permissions /P cannot withhold at revision 2 come back granted, whatever
    // the writer set.
    if (level == el40Bit) {
      for (auto p : {AllowFormFill, AllowAccessibility, AllowDocAssembly, AllowHighResPrint})
        expected.Include(p);
    }
    EXPECT_EQ(found.UserPermissions, expected);

    // EncodeTo enciphers what the source holds into another stream, in the same way.
    TvxCryptStream fromSource(TvxMemoryStream::FromBytes(Bytes(message.begin(), message.end())),
                              writer, 7, 0, "D:20240101120000");
    // EncodeTo reads the message from the source, writes the enciphered bytes to copyTarget and
    // returns how many it wrote, which must match both the length and the bytes written through
    // WriteString.
    auto copy = std::make_shared<TMemoryStream>();
    TvxMemoryStream copyTarget(copy, 0, 0, false);
    EXPECT_EQ(fromSource.EncodeTo(&copyTarget, static_cast<int64_t>(message.size())),
              static_cast<int64_t>(message.size()));
    EXPECT_EQ(copy->Bytes(), cipher);
    EXPECT_EQ(TvxEncrypt::PermissionFlagsFor(TvxUserPermissions(), el40Bit), -64);
    EXPECT_EQ(TvxEncrypt::PermissionFlagsFor(TvxUserPermissions(), el128Bit), -3904);
  }
}

// qpdf reads a file made with the writer's /O, /U, /P, /ID and enciphered bytes.
TEST(StandardSecurity, QpdfReadsWhatTheWriterEnciphers) {
  // The test needs the qpdf tool and is skipped without it.
  if (!vxtest::HaveTool("qpdf")) GTEST_SKIP() << "qpdf not installed";
  vxtest::TempDir dir;
  for (TvxPDFEncryptionLevel level : {el40Bit, el128Bit}) {
    TvxEncryptionSettings writer;
    writer.Level = level;
    writer.OwnerPassword = "boss";
    writer.UserPassword = "reader";
    const std::string content = "BT /F1 24 Tf 72 700 Td (Written by the engine) Tj ET";
    const std::string title = "A title";
    auto encipher = [&](int object, const std::string& data) {
      auto sink = std::make_shared<TMemoryStream>();
      TvxCryptStream s(MakeRef<TvxMemoryStream>(sink, 0, 0, false), writer, object, 0,
                       "D:20240101");
      s.WriteString(data);
      return std::make_pair(sink->Bytes(), s.Encryptor().O());
    };
    // /O, /U, /P and /ID come from probe while each object is enciphered by its own stream built
    // from the same writer settings and date, so qpdf opening both objects shows those streams
    // used the key these entries describe.
    TvxCryptStream probe(MakeRef<TvxMemoryStream>(std::make_shared<TMemoryStream>(), 0, 0, false),
                         writer, 1, 0, "D:20240101");
    const TvxEncrypt& e = probe.Encryptor();
    auto hex = [](auto begin, auto end) { return Hex(Bytes(begin, end)); };

    // Objects are numbered from 1 in this order: 4 holds content enciphered with object 4's key, 5
    // the Info title as an enciphered hex string, and 6 the /Encrypt dictionary, which stays
    // plain.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" +
            AsText(encipher(4, content).first) + "\nendstream",
        "<< /Title <" + Hex(encipher(5, title).first) + "> >>",
        "<< /Filter /Standard /V " + std::string(level == el40Bit ? "1" : "2") + " /R " +
            std::to_string(e.Revision()) + " /Length " + (level == el40Bit ? "40" : "128") +
            " /O <" + hex(e.O().begin(), e.O().end()) + "> /U <" + hex(e.U().begin(), e.U().end()) +
            "> /P " + std::to_string(e.P()) + " >>",
    };
    const std::string id = Hex(e.FileID());
    // Both /ID entries use the same file ID that went into /U.
    const std::string pdf = vxtest::PdfBuilder::File(
        objects, "/Root 1 0 R /Info 5 0 R /Encrypt 6 0 R /ID [<" + id + "> <" + id + ">]");
    const std::string path = dir.File("written.pdf");
    vxtest::WriteFile(path, pdf);

    for (const char* password : {"boss", "reader"}) {
      std::string out;
      // With either password qpdf must print the deciphered content stream and show the title as
      // the literal string "(A title)".
      ASSERT_EQ(vxtest::RunCommand(std::string("qpdf --password=") + password +
                                       " --show-object=4 --raw-stream-data " + path,
                                   &out),
                0);
      EXPECT_EQ(out, content) << password;
      ASSERT_EQ(vxtest::RunCommand(
                    std::string("qpdf --password=") + password + " --show-object=5 " + path, &out),
                0);
      EXPECT_NE(out.find("(A title)"), std::string::npos) << out;
    }
  }
}

}  // namespace
}  // namespace vx
