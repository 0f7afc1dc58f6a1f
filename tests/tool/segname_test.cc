// The segment-name table as the program holds it, and find_segname over
// every segment code and a few values no header word can carry.
#include "tool_test.h"

namespace {

using namespace tool_test;

struct Entry {
  int32_t code;
  const char* name;
};

// NameTbl in its order: 27 named codes, then the fallback.
constexpr int kNamedEntries = 27;
const Entry kTable[kNamedEntries + 1] = {
    {0xE0, "TS_INFO"},   {0xE1, "TS_TEXT"},   {0xE2, "TS_TEXTEND"}, {0xE3, "TS_FIG"},
    {0xE4, "TS_FIGEND"}, {0xE5, "TS_IMAGE"},  {0xE6, "TS_VOBJ"},    {0xE7, "TS_DFUSEN"},
    {0xE8, "TS_FFUSEN"}, {0xE9, "TS_SFUSEN"}, {0xA0, "TS_TPAGE"},   {0xA1, "TS_TRULER"},
    {0xA2, "TS_TFONT"},  {0xA3, "TS_TCHAR"},  {0xA4, "TS_TATTR"},   {0xA5, "TS_TSTYLE"},
    {0xAD, "TS_TVAR"},   {0xAE, "TS_TMEMO"},  {0xAF, "TS_TAPPL"},   {0xB0, "TS_FPRIM"},
    {0xB1, "TS_FDEF"},   {0xB2, "TS_FGRP"},   {0xB3, "TS_FMAC"},    {0xB4, "TS_FATTR"},
    {0xB5, "TS_FPAGE"},  {0xBE, "TS_FMEMO"},  {0xBF, "TS_FAPPL"},   {-1, "unknown"},
};

// The table's name for `code`, as a lookup in table order finds it.
std::string expectedName(int32_t code) {
  for (int i = 0; i < kNamedEntries; i++)
    if (kTable[i].code == code) return kTable[i].name;
  return kTable[kNamedEntries].name;
}

std::string segname(btrun::Host& host, int32_t code) {
  btrun::Outcome out = host.call("find_segname", {uint32_t(code)});
  if (out.kind != btrun::Outcome::Returned || out.eax == 0) return "<" + describe(out) + ">";
  return host.at<const char>(out.eax);
}

// Each entry is a name pointer and a 32-bit code, in the order above.
TEST(NameTbl, HoldsEachNameAndCodeInOrder) {
  btrun::Host host;
  ASSERT_NO_FATAL_FAILURE(load(host, kRecdump));
  const uint32_t table = host.symbol("NameTbl");
  ASSERT_NE(table, 0u);
  const uint32_t* words = host.at<const uint32_t>(table);
  for (int i = 0; i <= kNamedEntries; i++) {
    EXPECT_EQ(int32_t(words[2 * i + 1]), kTable[i].code) << "entry " << i;
    ASSERT_NE(words[2 * i], 0u) << "entry " << i;
    EXPECT_STREQ(host.at<const char>(words[2 * i]), kTable[i].name) << "entry " << i;
  }
}

TEST(FindSegname, NamesEveryCodeOfTheTableAndNoOther) {
  btrun::Host host;
  ASSERT_NO_FATAL_FAILURE(load(host, kRecdump));
  for (int32_t code = 0; code <= 0xFF; code++) EXPECT_EQ(segname(host, code), expectedName(code)) << "code " << code;
}

// The lookup compares whole codes: no masking to a byte, and the
// fallback's own code -1 finds the fallback.
TEST(FindSegname, CodesOutsideAByteAreUnknown) {
  btrun::Host host;
  ASSERT_NO_FATAL_FAILURE(load(host, kRecdump));
  for (int32_t code : {-1, 0x100, 0x1E1, 0xFFE1, INT32_MIN, INT32_MAX})
    EXPECT_EQ(segname(host, code), "unknown") << "code " << code;
}

}  // namespace
