// Line, field and number primitives of the ID table reader.
#include "idtable/id_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/id_table_fixture.h"

namespace dotgen {
namespace {

using testing::Bytes;

// Pins down how ID table text is consumed through a ByteReader cursor: reading calls advance it,
// while peeking and measuring calls leave it in place. Both readers return the untruncated length
// but store a terminated, possibly shortened copy, so comparing the two reveals truncation. An '@'
// is a plain blank to ReadLine, whereas ReadField takes it as a continuation onto the next line.
// Column lookup and number conversion work without a cursor.
TEST(IdText, ReadLineTurnsAtIntoBlankAndStepsOverLineEnds) {
  std::string text = "a@b\tc\r\n\r\nnext";
  ByteReader cursor(Bytes(text));
  char line[kIdLineBytes];
  EXPECT_EQ(ReadLine(&cursor, line), 5u);
  EXPECT_STREQ(line, "a b\tc");
  EXPECT_EQ(PeekText(cursor), 'n');
  EXPECT_EQ(ReadLine(&cursor, line), 4u);
  EXPECT_STREQ(line, "next");
  EXPECT_TRUE(AtTextEnd(cursor));
}

TEST(IdText, ReadLineStopsAtTextEndBytes) {
  for (char stop : {'\0', '\x1a'}) {
    // Appending the stop as a char keeps a zero byte inside the string; a C string literal would
    // be cut there and "cd" would never be tested.
    std::string text = std::string("ab") + stop + "cd";
    ByteReader cursor(Bytes(text));
    char line[8];
    EXPECT_EQ(ReadLine(&cursor, line), 2u);
    EXPECT_STREQ(line, "ab");
    EXPECT_TRUE(AtTextEnd(cursor));
    // The cursor rests on the stop byte instead of passing it, so the end of text stays visible to
    // later calls.
    EXPECT_EQ(cursor.pos(), 2u);
  }
}

TEST(IdText, LongLineIsTruncatedInsideItsBuffer) {
  std::string text(40, 'x');
  text += "\r\ny";
  ByteReader cursor(Bytes(text));
  char buffer[10 + 1];
  buffer[10] = '#';  // guard byte outside the span handed over
  // Ten bytes hold nine characters and the terminator, yet the result counts all 40 and the cursor
  // still passes the line end.
  EXPECT_EQ(ReadLine(&cursor, std::span<char>(buffer, 10)), 40u);
  EXPECT_EQ(std::string(buffer), "xxxxxxxxx");
  EXPECT_EQ(buffer[10], '#');
  EXPECT_EQ(PeekText(cursor), 'y');
}

TEST(IdText, ReadFieldSeparatorsLineEndsAndContinuation) {
  struct Case {
    const char* text;
    std::vector<std::string> fields;  // fields up to the first empty one
    char after;                       // byte at the cursor after them
  };
  // An '@' drops the rest of its line and any empty lines after it, so "c" still follows "b" in
  // the third case. Without it, the line end stops the fields and the cursor stays on '\r'.
  const Case cases[] = {
      {"  a\t\t b  \r\nc", {"a", "b"}, '\r'},
      {"a@ rest of line\r\n b\r\n", {"a", "b"}, '\r'},
      {"a b@\r\n\r\nc", {"a", "b", "c"}, '\0'},
      {"ab\x1a"
       "cd",
       {"ab"},
       '\x1a'},
      {"", {}, '\0'},
      {"\r\nx", {}, '\r'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string text = c.text;
    ByteReader cursor(Bytes(text));
    char field[kIdFieldBytes];
    std::vector<std::string> got;
    // Length 0 means either line end or text end; the cursor check after the loop tells them
    // apart.
    for (size_t n = ReadField(&cursor, field); n > 0; n = ReadField(&cursor, field)) {
      EXPECT_EQ(n, std::string(field).size());
      got.push_back(field);
    }
    EXPECT_EQ(got, c.fields);
    EXPECT_EQ(PeekText(cursor), static_cast<uint8_t>(c.after));
  }
}

TEST(IdText, FieldLengthDoesNotMove) {
  std::string text = "\t 12345 6";
  ByteReader cursor(Bytes(text));
  EXPECT_EQ(FieldLength(cursor), 5u);
  EXPECT_EQ(cursor.pos(), 0u);
  char field[kIdFieldBytes];
  EXPECT_EQ(ReadField(&cursor, field), 5u);
  EXPECT_EQ(FieldLength(cursor), 1u);
  EXPECT_EQ(ReadField(&cursor, field), 1u);
  EXPECT_EQ(FieldLength(cursor), 0u);
}

TEST(IdText, LongFieldIsTruncatedAndFullyConsumed) {
  std::string text = std::string(300, '7') + " next";
  ByteReader cursor(Bytes(text));
  char buffer[kIdFieldBytes + 1];
  buffer[kIdFieldBytes] = '#';
  EXPECT_EQ(ReadField(&cursor, std::span<char>(buffer, kIdFieldBytes)), 300u);
  EXPECT_EQ(std::string(buffer).size(), kIdFieldBytes - 1);
  EXPECT_EQ(buffer[kIdFieldBytes], '#');
  char field[kIdFieldBytes];
  EXPECT_EQ(ReadField(&cursor, field), 4u);
  EXPECT_STREQ(field, "next");
}

TEST(IdText, ColumnOf) {
  std::string header = "CMM-ID\tOUT_BIT  ink_set\tOUT_BIT";
  EXPECT_EQ(ColumnOf(Bytes(header), "CMM-ID"), 0);
  EXPECT_EQ(ColumnOf(Bytes(header), "OUT_BIT"), 1);  // the first of two
  EXPECT_EQ(ColumnOf(Bytes(header), "ink_set"), 2);
  EXPECT_EQ(ColumnOf(Bytes(header), "ink"), -1);     // exact comparison
  EXPECT_EQ(ColumnOf(Bytes(header), "cmm-id"), -1);  // case-sensitive
  std::string twoLines = "a\tb\r\nc";
  EXPECT_EQ(ColumnOf(Bytes(twoLines), "c"), -1);  // the line ends first
}

TEST(IdText, ToNumber) {
  struct Case {
    const char* text;
    int32_t value;
  };
  // A minus negates wherever it stands: "1-2" collects 12 and gives -12. Empty text gives 0, the
  // same as "0".
  const Case cases[] = {
      {"0", 0},          {"521", 521}, {"-1", -1},
      {"1-2", -12},      {"", 0},      {"2147483647", 2147483647},
      {"4294967297", 1},  // wraps in 32 bits
      {"A", 17},          // bytes are not validated: 'A' - '0'
  };
  for (const Case& c : cases) EXPECT_EQ(ToNumber(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace dotgen
