// Table 990 of the ink path: the short form (a form byte and reference values) and
// the keyword text "<ic_data> ... </ic_data>" with its simple entries, the mode
// section and "color_cnv"; and ColorCnvApply, which rebuilds the rows from the pairs.
#include <cstring>
#include <string_view>

#include "platform/byte_reader.h"
#include "tableset_classic/classic_table_set.h"
#include "tableset_classic/ink_path.h"

namespace dotgen {
namespace {

// Fills unused pair slots and stands for a missing second ink. It can't collide with an ink
// number, because those stay below kMaxCnvInk.
constexpr uint8_t kNone = 255;
constexpr uint8_t kNeutral = 50;  // a measured or reference value at its nominal weight
constexpr int32_t kMaxName = 40;
constexpr int32_t kMaxDigits = 10;
constexpr int64_t kMaxNumber = 2147483647;
constexpr int32_t kMaxIdValue = 255;
constexpr int32_t kMaxCnvInk = 20;  // "color_cnv" inks lie below this
constexpr int32_t kMaxHeader = 16;  // names in a mode header

int32_t Min(int32_t a, int32_t b) { return a < b ? a : b; }

// Limits a count to the width of the state's rows.
int32_t RowWidth(int32_t n) { return n < 0 ? 0 : Min(n, kMaxMeasureValues); }

void SetInkNum(InkPathState* state, int32_t n) {
  state->inkNum = n;
  state->reference.inkCount = n;
}

// ---- Short form ----

struct ShortForm {
  int32_t idStep, ncRange, idLowest, rankUpper;
};

// Forms 2 and 3 have their own limits; any other form gets the last set, including form 1, which
// ShortFormRead assigns when the table has no form byte.
ShortForm ShortFormOf(int32_t f) {
  if (f == 2) return {1, 0, 32, 36};
  if (f == 3) return {1, 0, 25, 50};
  return {2, 3, 30, 20};
}

// Builds one measured row from the first measurement record and one reference row from the table,
// in single mode, so the later steps see the same state layout as after the keyword text.
int32_t ShortFormRead(InkPathState* state, std::span<const uint8_t> table) {
  const ByteReader in(table);
  uint8_t first = 0;
  if (!in.U8At(0, &first)) return HT_ERR_MODE;
  const int32_t planes = state->tables->planeCount;
  const int32_t inkNum = planes == 8 ? 7 : planes;  // an 8-plane LUT grades 7 planes
  // A first byte of 30..70 is itself the first reference value. With 4 planes, a first byte of 50
  // means form 1 and values in bytes 0..3, while a first byte of 2 means form 2 and values in
  // bytes 1..4.
  const bool firstIsReference = first >= 30 && first <= 70;
  const int32_t f = firstIsReference ? 1 : first;
  std::span<const uint8_t> references;
  // The upper bound keeps the copy below inside one row; a table too short for its values is
  // refused here, before the state changes.
  if (inkNum < 0 || inkNum > kMaxMeasureValues ||
      !in.BytesAt(firstIsReference ? 0 : 1, static_cast<size_t>(inkNum), &references)) {
    return HT_ERR_MODE;
  }
  SetInkNum(state, inkNum);
  state->reference.rowCount = 1;
  std::memcpy(state->reference.rows[0], references.data(), references.size());
  // This count comes from the measurements and inkNum from the plane count, so they can differ;
  // LoadText then ends the path without an error.
  state->measured.inkCount = state->cwCount;
  state->measured.rowCount = 1;
  std::memcpy(state->measured.rows[0], state->cwValues[0], kMaxMeasureValues);
  state->inkMode = kInkModeSingle;
  const ShortForm form = ShortFormOf(f);
  state->idStep = form.idStep;
  state->ncRange = form.ncRange;
  state->idLowest = form.idLowest;
  state->rankUpper = form.rankUpper;
  state->rankLower = 0;
  return HT_OK;
}

// ---- Keyword text ----

bool IsDigit(uint8_t b) { return b >= '0' && b <= '9'; }
// All bytes from 65 up count, so the underscore (95) keeps "ic_data" one name. The text's
// punctuation lies below 65 and ends a name.
bool IsNameByte(uint8_t b) { return b >= 65 || IsDigit(b); }

// A cursor over the text: blanks (bytes below 33) may stand between all items.
class Lexer {
 public:
  explicit Lexer(std::span<const uint8_t> text) : in_(text) {}

  // Steps over blanks but not over the byte it returns; false means the text has ended.
  bool Peek(uint8_t* b) {
    SkipBlanks();
    return in_.U8At(in_.pos(), b);
  }
  bool At(uint8_t c) {
    uint8_t b = 0;
    return Peek(&b) && b == c;
  }
  // On a mismatch nothing but blanks is consumed, so callers can test several alternatives one
  // after the other.
  [[nodiscard]] bool Expect(uint8_t c) { return At(c) && in_.Skip(1); }

  // A run of letters (bytes 65 and above) and digits, at most 40 bytes.
  [[nodiscard]] bool Name(std::string_view* out) {
    // The result is a view into the table bytes, not a copy, so it is usable only while the table
    // is. The run is consumed even if it turns out too long, or differs from the name the overload
    // below expects.
    SkipBlanks();
    const size_t start = in_.pos();
    uint8_t b = 0;
    while (in_.U8At(in_.pos(), &b) && IsNameByte(b)) {
      if (!in_.Skip(1)) return false;
    }
    const size_t length = in_.pos() - start;
    if (length == 0 || length > kMaxName) return false;
    std::span<const uint8_t> bytes;
    if (!in_.BytesAt(start, length, &bytes)) return false;
    *out = std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return true;
  }
  [[nodiscard]] bool Name(std::string_view expected) {
    std::string_view name;
    return Name(&name) && name == expected;
  }

  // A run of at most 10 decimal digits whose value is at most 2^31 - 1.
  [[nodiscard]] bool Number(int32_t* out) {
    SkipBlanks();
    // Ten digits can reach 9999999999, which needs more than 32 bits, so the range is checked
    // after the loop. No sign is accepted, hence callers test just the upper bound. Leading zeros
    // count towards the ten digits.
    int64_t value = 0;
    int32_t digits = 0;
    uint8_t b = 0;
    while (in_.U8At(in_.pos(), &b) && IsDigit(b)) {
      if (++digits > kMaxDigits || !in_.Skip(1)) return false;
      value = value * 10 + (b - '0');
    }
    if (digits == 0 || value > kMaxNumber) return false;
    *out = static_cast<int32_t>(value);
    return true;
  }

  // One byte as it stands (a row letter).
  [[nodiscard]] bool Byte(uint8_t* out) {
    // Row needs this because Name would take a letter and its record number, such as "n1", as one
    // name.
    SkipBlanks();
    return in_.U8(out);
  }

  // Steps to the next byte equal to one of a, b (not over it); false at the end.
  [[nodiscard]] bool SkipTo(uint8_t a, uint8_t b) {
    uint8_t c = 0;
    while (in_.U8At(in_.pos(), &c)) {
      if (c == a || c == b) return true;
      if (!in_.Skip(1)) return false;
    }
    return false;
  }

  // The bytes up to the next `end`, which is stepped over.
  [[nodiscard]] bool Until(uint8_t end, std::string_view* out) {
    // Blanks are not skipped here, so they become part of the result: a quoted version with a
    // trailing blank does not equal "10_0".
    const size_t start = in_.pos();
    if (!SkipTo(end, end)) return false;
    std::span<const uint8_t> bytes;
    if (!in_.BytesAt(start, in_.pos() - start, &bytes) || !in_.Skip(1)) return false;
    *out = std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return true;
  }

 private:
  void SkipBlanks() {
    uint8_t b = 0;
    while (in_.U8At(in_.pos(), &b) && b < 33) {
      if (!in_.Skip(1)) return;
    }
  }

  ByteReader in_;
};

// A NUL-terminated text field of the selection.
std::string_view TextOf(const char* field, size_t capacity) {
  // The capacity bounds the search, so a field filled to its end without a NUL is taken whole.
  size_t n = 0;
  while (n < capacity && field[n] != '\0') ++n;
  return std::string_view(field, n);
}

// Sum of the first n values of a row.
int64_t Sum(const uint8_t* row, int32_t n) {
  int64_t sum = 0;
  for (int32_t i = 0; i < n; ++i) sum += row[i];
  return sum;
}

// "a": the row is shifted so that its mean becomes 50.
void ShiftToMean(uint8_t* row, int32_t n) {
  if (n <= 0) return;
  // One gain for the whole row keeps the differences between inks. For 40, 50, 54 the sum is 144,
  // the gain (150 + 1 - 144) / 3 = 2, and the row becomes 42, 52, 56 with mean 50.
  const int64_t gain = (int64_t{kNeutral} * n + n / 2 - Sum(row, n)) / n;
  for (int32_t i = 0; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + gain);
}

// "m": each value t becomes the low byte of ((t - m + 50) * (m + 100) + 50) / 100 - 50.
void ScaleAroundMean(uint8_t* row, int32_t n) {
  if (n <= 0) return;
  // m is the distance of the mean from 50 and sets the gain in percent. For 60, 70 it is (130 -
  // 100) / 2 = 15, so the row becomes 59, 71: the mean stays 65 and the spread grows by about 15
  // %. With m = 0 the row is unchanged.
  const int64_t m = (Sum(row, n) - int64_t{kNeutral} * n) / n;
  for (int32_t i = 0; i < n; ++i) {
    const int64_t y = ((row[i] - m + kNeutral) * (m + 100) + 50) / 100;
    row[i] = static_cast<uint8_t>(y - kNeutral);
  }
}

enum class Column { kMicro, kHRes, kVRes };

// Parses in one pass and writes entries into the state as they come. The mode section uses idRow,
// idCount and the id and fid values at once, so the entries that supply them must stand before it.
class KeywordParser {
 public:
  KeywordParser(InkPathState* state, std::span<const uint8_t> text)
      : state_(*state), set_(*state->owner), lex_(text) {}

  int32_t Run() {
    if (!lex_.Expect('<') || !lex_.Name("ic_data") || !lex_.Expect('>')) return HT_ERR_MODE;
    for (;;) {
      if (!lex_.Expect('<')) return HT_ERR_MODE;
      if (lex_.Expect('/')) {
        // The first "</" ends the content.
        return lex_.Name("ic_data") && lex_.Expect('>') ? HT_OK : HT_ERR_MODE;
      }
      // The comment ends at the first '>', so its text can't contain one.
      if (lex_.Expect('!')) {  // a comment
        if (!lex_.SkipTo('>', '>') || !lex_.Expect('>')) return HT_ERR_MODE;
        continue;
      }
      std::string_view name;
      if (!lex_.Name(&name)) return HT_ERR_MODE;
      if (name == "mode" && lex_.Expect('>')) {
        // Any status but HT_OK stops the parse at once. That includes kInkTextNoGroup, which
        // LoadText turns into an end without an error, leaving the rest of the text unread.
        const int32_t status = ModeSection();
        if (status != HT_OK) return status;
        continue;
      }
      if (!lex_.Expect('=') || !Entry(name) || !lex_.Expect('>')) return HT_ERR_MODE;
    }
  }

 private:
  // Reads the value of one entry up to its closing '>'. An unknown name leaves field null and
  // fails the whole text; a repeated simple entry overwrites the earlier value.
  bool Entry(std::string_view name) {
    if (name == "version") {
      std::string_view version;
      return lex_.Expect('"') && lex_.Until('"', &version) && version == "10_0";
    }
    if (name == "id") return IdEntry();
    if (name == "fid") return FidEntry();
    if (name == "color_cnv") return ColorCnvEntry();
    int32_t* field = nullptr;
    if (name == "ink_num") {
      int32_t n = 0;
      if (!lex_.Number(&n)) return false;
      SetInkNum(&state_, n);
      return true;
    }
    if (name == "id_row") field = &state_.idRow;
    if (name == "fid_row") field = &state_.fidRow;  // accepted, not used further
    if (name == "default_id_step") field = &state_.idStep;
    if (name == "default_id_lowest_value") field = &state_.idLowest;
    if (name == "default_rank_lower_limmt") field = &state_.rankLower;
    if (name == "default_rank_upper_limmt") field = &state_.rankUpper;
    if (name == "default_nc_range") field = &state_.ncRange;
    return field != nullptr && lex_.Number(field);
  }

  // "id=" row ":" values joined by "-".
  bool IdEntry() {
    int32_t row = 0;
    // Rows count from 0 here, but Row names records from 1: record 1 reads the values of "id=0:".
    if (!lex_.Number(&row) || row >= kInkPathRows || !lex_.Expect(':')) return false;
    int32_t count = 0;
    uint8_t values[kMaxMeasureValues] = {};
    do {
      int32_t v = 0;
      if (count == kMaxMeasureValues || !lex_.Number(&v) || v > kMaxIdValue) return false;
      values[count++] = static_cast<uint8_t>(v);
    } while (lex_.Expect('-'));
    // The whole row is copied, so places beyond the given values become zero. idCount is shared by
    // the rows and keeps the length of the last "id" entry read.
    std::memcpy(state_.idValues[row], values, sizeof values);
    state_.idCount = count;
    return true;
  }

  // "fid=" n ":" value.
  bool FidEntry() {
    int32_t n = 0, value = 0;
    if (!lex_.Number(&n) || n >= kFidValues || !lex_.Expect(':') || !lex_.Number(&value)) {
      return false;
    }
    state_.fidValues[n] = value;
    return true;
  }

  // "color_cnv=" row ":" [ink-set name] "::" groups of one or two inks joined by ":".
  bool ColorCnvEntry() {
    int32_t row = 0;
    if (!lex_.Number(&row) || !lex_.Expect(':')) return false;
    std::string_view inkSet;
    uint8_t b = 0;
    // The name is optional: if the next byte is the ':' of "::", inkSet stays empty and the entry
    // fits any ink set with that row.
    if (lex_.Peek(&b) && IsNameByte(b) && !lex_.Name(&inkSet)) return false;
    if (!lex_.Expect(':') || !lex_.Expect(':')) return false;
    uint8_t pairs[kMaxMeasureValues][2];
    std::memset(pairs, kNone, sizeof pairs);
    int32_t count = 0;
    if (!lex_.At('>')) {
      do {
        // In "2:::0,1:3" the row is 2, no ink set is named, and the groups give the pairs 0, 1 and
        // 3, 255.
        int32_t a = 0, second = kNone;
        if (count == kMaxMeasureValues || !lex_.Number(&a) || a >= kMaxCnvInk) return false;
        if (lex_.Expect(',') && (!lex_.Number(&second) || second >= kMaxCnvInk)) return false;
        pairs[count][0] = static_cast<uint8_t>(a);
        pairs[count][1] = static_cast<uint8_t>(second);
        ++count;
      } while (lex_.Expect(':'));
    }
    const bool applies =
        row == set_.engine.inkSetRow &&
        (inkSet.empty() || inkSet == TextOf(set_.selection.inkSet, sizeof set_.selection.inkSet));
    // An entry for another row or ink set is dropped only after it was parsed in full, so a syntax
    // error in it still fails the text.
    if (!applies) return true;
    if (state_.colorCnvSeen != 0) return false;  // a second applying "color_cnv"
    state_.colorCnvSeen = 1;
    // The pairs are just stored here. LoadText applies them after the whole text is read, because
    // the mode section that fills the rows may come later.
    std::memcpy(state_.cnvPairs, pairs, sizeof pairs);
    return true;
  }

  // "<mode>" header names, "mode", groups "&" values mode-name rows, "</mode>".
  int32_t ModeSection() {
    // The header fixes which setting each value of a group is compared with, in order. With the
    // header "micro h_res mode", a group gives a micro name, a number, then its mode name and
    // rows.
    Column header[kMaxHeader];
    int32_t columns = 0;
    for (;;) {
      std::string_view name;
      if (!lex_.Name(&name)) return HT_ERR_MODE;
      if (name == "mode") break;
      if (columns == kMaxHeader) return HT_ERR_MODE;
      if (name == "micro") {
        header[columns++] = Column::kMicro;
      } else if (name == "h_res") {
        header[columns++] = Column::kHRes;
      } else if (name == "v_res") {
        header[columns++] = Column::kVRes;
      } else {
        return HT_ERR_MODE;
      }
    }
    for (;;) {
      if (lex_.At('<')) {
        // No group matched: the path ends quietly.
        return EndOfSection() ? kInkTextNoGroup : HT_ERR_MODE;
      }
      if (!lex_.Expect('&')) return HT_ERR_MODE;
      bool match = true;
      // The loop goes on after a mismatch, so that each value is still checked for syntax. A
      // header without columns makes the first group match.
      for (int32_t c = 0; c < columns; ++c) {
        bool matches = false;
        if (!GroupValue(header[c], &matches)) return HT_ERR_MODE;
        match = match && matches;
      }
      if (!match) {
        if (!lex_.SkipTo('&', '<')) return HT_ERR_MODE;
        continue;
      }
      if (!UseGroup()) return HT_ERR_MODE;
      // The first matching group wins; the groups after it are skipped unread up to the closing
      // tag.
      return lex_.SkipTo('<', '<') && EndOfSection() ? HT_OK : HT_ERR_MODE;
    }
  }

  bool EndOfSection() {
    return lex_.Expect('<') && lex_.Expect('/') && lex_.Name("mode") && lex_.Expect('>');
  }

  // The return value reports syntax alone; whether the value fits goes to matches. A '*' fits any
  // setting.
  bool GroupValue(Column column, bool* matches) {
    if (lex_.Expect('*')) {
      *matches = true;
      return true;
    }
    if (column == Column::kMicro) {
      std::string_view micro;
      if (!lex_.Name(&micro)) return false;
      *matches = micro == TextOf(set_.selection.micro, sizeof set_.selection.micro);
      return true;
    }
    int32_t value = 0;
    if (!lex_.Number(&value)) return false;
    *matches = value == (column == Column::kHRes ? set_.engine.hRes : set_.engine.vRes);
    return true;
  }

  // The matching group's mode name, its rows and, for "smbrate", the rates.
  bool UseGroup() {
    std::string_view mode;
    if (!lex_.Name(&mode)) return false;
    int32_t rows = 0;
    if (mode == "single") {
      state_.inkMode = kInkModeSingle;
      rows = 1;
    } else if (mode == "dual") {
      state_.inkMode = kInkModeDual;
      rows = 3;
    } else if (mode == "smbrate") {
      state_.inkMode = kInkModeRate;
      rows = 1;
    } else if (mode == "smbrate2") {
      state_.inkMode = kInkModeRate2;
      rows = 3;
    } else {
      return false;
    }
    // Only inks with both an id value and a measured value can be compared, so the smaller count
    // holds for both row sets and replaces an earlier "ink_num".
    const int32_t n = Min(state_.idCount, state_.cwCount);
    state_.measured.inkCount = n;
    SetInkNum(&state_, n);
    state_.measured.rowCount = rows;
    state_.reference.rowCount = rows;
    for (int32_t k = 0; k < rows; ++k) {
      if (!Row(k, RowWidth(n))) return false;
    }
    if (state_.inkMode == kInkModeRate) {
      // This mode gives a single row in the text; rows 1 and 2 become copies of it, taken after
      // Row has shifted or scaled it. The rates follow that row in the text.
      for (int32_t k = 1; k < 3; ++k) {
        std::memcpy(state_.measured.rows[k], state_.measured.rows[0], kMaxMeasureValues);
        std::memcpy(state_.reference.rows[k], state_.reference.rows[0], kMaxMeasureValues);
      }
      for (int32_t& rate : state_.rates) {
        if (!lex_.Number(&rate)) return false;
      }
    } else if (state_.inkMode == kInkModeRate2) {
      for (int32_t& rate : state_.rates) rate = 100;
    }
    return true;
  }

  // Row k: a letter and a record number q (from 1, at most cwRecords and idRow).
  bool Row(int32_t k, int32_t n) {
    uint8_t letter = 0;
    int32_t q = 0;
    if (!lex_.Byte(&letter) || !lex_.Number(&q)) return false;
    // q indexes the tables as q - 1, so 0 is refused. Both limits matter: a record needs a
    // measured row from the host and an id row declared by the text.
    if (q < 1 || q > state_.cwRecords || q > state_.idRow) return false;
    uint8_t* measured = state_.measured.rows[k];
    uint8_t* reference = state_.reference.rows[k];
    const bool rate2 = state_.inkMode == kInkModeRate2;
    switch (letter) {
      case 'n':
      case 'a':
      case 'm':
        // Both rows are copied at full width, but the shift or scaling touches just the first n
        // values, so unused places don't affect the mean.
        std::memcpy(measured, state_.cwValues[q - 1], kMaxMeasureValues);
        std::memcpy(reference, state_.idValues[q - 1], kMaxMeasureValues);
        if (letter == 'a') {
          ShiftToMean(measured, n);
          ShiftToMean(reference, n);
        } else if (letter == 'm') {
          ScaleAroundMean(measured, n);
          ScaleAroundMean(reference, n);
        }
        return true;
      case 'f':
        if (!rate2) return false;
        // One weight fills the measured row and one fid value the reference row. InkPathCreate
        // presets the weights to the character '2', which is byte 50, so they are neutral unless
        // the host supplies its own. The cast keeps the low byte of the fid value.
        std::memset(measured, state_.weights[q - 1], static_cast<size_t>(n));
        std::memset(reference, static_cast<uint8_t>(state_.fidValues[q - 1]),
                    static_cast<size_t>(n));
        return true;
      case 'x':
        if (!rate2) return false;
        // Equal neutral rows: this row shows no difference between measurement and reference.
        std::memset(measured, kNeutral, static_cast<size_t>(n));
        std::memset(reference, kNeutral, static_cast<size_t>(n));
        return true;
      default:
        return false;
    }
  }

  InkPathState& state_;
  const ClassicTableSet& set_;
  Lexer lex_;
};

}  // namespace

int32_t KeywordTextRead(InkPathState* state, std::span<const uint8_t> text) {
  return KeywordParser(state, text).Run();
}

int32_t InkTextRead(InkPathState* state, std::span<const uint8_t> table) {
  const ByteReader in(table);
  uint8_t first = 0;
  if (!in.U8At(0, &first)) return HT_ERR_MODE;
  // The first byte picks the form: 0..9 and 30..70 mean the short form. The keyword mark begins
  // with 'z' (122), outside both ranges, so the two can't be confused.
  if (first < 10 || (first >= 30 && first <= 70)) return ShortFormRead(state, table);
  constexpr uint8_t kKeywordMark[4] = {'z', 'z', 'z', 'z'};
  std::span<const uint8_t> mark;
  if (!in.BytesAt(0, 4, &mark) || std::memcmp(mark.data(), kKeywordMark, 4) != 0) {
    return HT_ERR_MODE;
  }
  return KeywordTextRead(state, table.subspan(4));
}

// Output ink k takes the value of its first ink, or the average of both. The checks come before
// any write, so a refused set of pairs leaves the rows as they were.
bool ColorCnvApply(InkPathState* state) {
  int32_t used = 0;
  while (used < kMaxMeasureValues && state->cnvPairs[used][0] != kNone) ++used;
  // The rank table has cwCount rows: more inks than that would name rows it lacks.
  if (used > state->cwCount) return false;
  for (int32_t k = 0; k < used; ++k) {
    const uint8_t a = state->cnvPairs[k][0], b = state->cnvPairs[k][1];
    // Both numbers index a row below, and values from cwCount on were never measured.
    if (a >= state->cwCount || (b != kNone && b >= state->cwCount)) return false;
  }
  for (InkRows* rows : {&state->measured, &state->reference}) {
    const int32_t rowCount = Min(rows->rowCount, kInkPathRows);
    for (int32_t r = 0; r < rowCount; ++r) {
      uint8_t old[kMaxMeasureValues];
      // The copy is needed because outputs overwrite inputs that later pairs may name. With 40,
      // 61, 52 and the pairs 0, 1 and 2, 255 the row starts 50, 52: the average 50.5 is rounded
      // down.
      std::memcpy(old, rows->rows[r], sizeof old);
      for (int32_t k = 0; k < used; ++k) {
        const uint8_t a = state->cnvPairs[k][0], b = state->cnvPairs[k][1];
        rows->rows[r][k] = b == kNone ? old[a] : static_cast<uint8_t>((old[a] + old[b]) / 2);
      }
    }
  }
  // The rows now stand in the order of the pairs, so the order that InkOrderRead stored no longer
  // fits and is reset to the identity.
  for (int32_t i = 0; i < kMaxMeasureValues; ++i) state->inkOrder[i] = static_cast<uint8_t>(i);
  // cwCount keeps the measured count, so inkNum may now be smaller; LoadText doesn't compare the
  // two once a "color_cnv" was applied.
  state->measured.inkCount = used;
  SetInkNum(state, used);
  return true;
}

}  // namespace dotgen
