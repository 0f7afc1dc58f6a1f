// find_segname over every segment code and a few values no header word
// can carry.
#include <map>

#include "tool_test.h"

namespace {

using namespace tool_test;

const std::map<int32_t, std::string> kNamed = {
    {0xE0, "TS_INFO"},   {0xE1, "TS_TEXT"},   {0xE2, "TS_TEXTEND"}, {0xE3, "TS_FIG"},
    {0xE4, "TS_FIGEND"}, {0xE5, "TS_IMAGE"},  {0xE6, "TS_VOBJ"},    {0xE7, "TS_DFUSEN"},
    {0xE8, "TS_FFUSEN"}, {0xE9, "TS_SFUSEN"}, {0xA0, "TS_TPAGE"},   {0xA1, "TS_TRULER"},
    {0xA2, "TS_TFONT"},  {0xA3, "TS_TCHAR"},  {0xA4, "TS_TATTR"},   {0xA5, "TS_TSTYLE"},
    {0xAD, "TS_TVAR"},   {0xAE, "TS_TMEMO"},  {0xAF, "TS_TAPPL"},   {0xB0, "TS_FPRIM"},
    {0xB1, "TS_FDEF"},   {0xB2, "TS_FGRP"},   {0xB3, "TS_FMAC"},    {0xB4, "TS_FATTR"},
    {0xB5, "TS_FPAGE"},  {0xBE, "TS_FMEMO"},  {0xBF, "TS_FAPPL"},
};

std::string segname(btrun::Host& host, int32_t code) {
  btrun::Outcome out = host.call("find_segname", {uint32_t(code)});
  if (out.kind != btrun::Outcome::Returned || out.eax == 0) return "<" + describe(out) + ">";
  return host.at<const char>(out.eax);
}

TEST(FindSegname, NamesEveryCodeOfTheTableAndNoOther) {
  btrun::Host host;
  ASSERT_NO_FATAL_FAILURE(load(host, kRecdump));
  for (int32_t code = 0; code <= 0xFF; code++) {
    auto named = kNamed.find(code);
    EXPECT_EQ(segname(host, code), named == kNamed.end() ? "unknown" : named->second) << "code " << code;
  }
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
