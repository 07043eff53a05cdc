// The diagnostic JSON of catalog errors: key order, nulls, escapes, related locations.
#include <gtest/gtest.h>

#include "i18n/formats/i18n_error.h"

namespace nuvra::i18n {
namespace {

// With only a code and a message, every optional field is written as null and related as an empty
// array. The keys keep one fixed order, starting with code and ending with related.
TEST(DiagnosticJson, PlainErrorHasNullsAndEmptyRelated) {
  EXPECT_EQ(i18n_error_diagnostic_json(make_i18n_error("I18N_REQUEST_JSON", "bad")),
            R"({"code":"I18N_REQUEST_JSON","message":"bad","path":null,"start":null,"end":null,)"
            R"("line":null,"column":null,"message_id":null,"related":[]})");
}

TEST(DiagnosticJson, PositionedErrorKeepsRelatedOrderAndZeroOffsets) {
  I18nError e = make_i18n_error("I18N_DUPLICATE_MESSAGE", "message a is defined twice");
  e.path = "app/en.ftl";
  e.start = 0;
  e.end = 1;
  e.line = 1;
  e.column = 1;
  e.message_id = "a";
  // Related entries come out in the order they were pushed, not sorted by offset. The zero offsets
  // that were set are written as 0, not null.
  e.related.push_back({"first", "p", 40, 45, 3, 1});
  e.related.push_back({"second", "q", 0, 5, 1, 1});
  EXPECT_EQ(i18n_error_diagnostic_json(e),
            R"({"code":"I18N_DUPLICATE_MESSAGE","message":"message a is defined twice","path":"app/en.ftl",)"
            R"("start":0,"end":1,"line":1,"column":1,"message_id":"a","related":[)"
            R"({"message":"first","path":"p","start":40,"end":45,"line":3,"column":1},)"
            R"({"message":"second","path":"q","start":0,"end":5,"line":1,"column":1}]})");
}

TEST(DiagnosticJson, EscapesOnlyWhatJsonNeeds) {
  std::string message = "\"\\\n\x01/é€";
  std::string json = i18n_error_diagnostic_json(make_i18n_error("I18N_FORMAT", message));
  EXPECT_NE(json.find(R"("message":"\"\\\n\u0001/é€")"), std::string::npos) << json;
}

TEST(DiagnosticJson, WriterFailureFallsBackToInternalJson) {
  // Text that is not UTF-8 cannot be written as JSON.
  std::string json = i18n_error_diagnostic_json(make_i18n_error("I18N_FORMAT", "a\xff\"b"));
  // In the raw string the invalid byte is the four characters \xff. So the fallback keeps only
  // code and message, spells the byte as a hex escape and still escapes the quote.
  EXPECT_EQ(json, R"({"code":"I18N_INTERNAL_JSON","message":"a\xff\"b"})");
}

}  // namespace
}  // namespace nuvra::i18n
