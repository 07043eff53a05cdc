// Names of tag kinds and the message texts of document, print and layout errors. The
// texts are observable output (callers use them as their own error messages), so they
// live in one table here.
#include <string>

#include "fexo_formatter/format_element.h"

namespace nuvra::fexo_formatter {

namespace {

// The array is indexed by the TagKind value. The enum and this array expand the same X-macro in
// the same order, so a kind added to NUVRA_FEXO_TAG_KINDS gets its name here without further
// edits.
constexpr std::string_view TAG_KIND_NAMES[TAG_KIND_COUNT] = {
#define NUVRA_FEXO_TAG_KIND_NAME(name) #name,
    NUVRA_FEXO_TAG_KINDS(NUVRA_FEXO_TAG_KIND_NAME)
#undef NUVRA_FEXO_TAG_KIND_NAME
};

// Message templates; each "{}" is filled in order.
constexpr std::string_view MSG_START_END_TAG_MISMATCH = "Expected end tag of kind {} but found {}.";
constexpr std::string_view MSG_START_TAG_MISSING = "End tag of kind {} without matching start tag.";
constexpr std::string_view MSG_EXPECTED_START_CONTENT = "Expected start tag of kind {} but found non-tag element.";
constexpr std::string_view MSG_EXPECTED_START_START = "Expected start tag of kind {} but found start tag of kind {}.";
constexpr std::string_view MSG_EXPECTED_START_END = "Expected start tag of kind {} but found end tag of kind {}.";
constexpr std::string_view MSG_EXPECTED_START_EOD = "Expected start tag of kind {} but at the end of document.";
constexpr std::string_view MSG_UNKNOWN_GROUP_ID =
    "Encountered unknown group id {}. Ensure that the group with the id {} exists and that the group is a parent "
    "of or comes before the element referring to it.";
constexpr std::string_view MSG_INVALID_DOCUMENT = "Invalid document: {}";
constexpr std::string_view MSG_SYNTAX_ERROR = "syntax error: {}";
constexpr std::string_view MSG_RANGE_ERROR = "formatting range {} is larger than syntax tree {}";
constexpr std::string_view MSG_LAYOUT_INVALID_DOCUMENT =
    "Invalid document: {}\n\n This is an internal Fexo error. Please report if necessary.";
constexpr std::string_view MSG_POOR_LAYOUT =
    "Poor layout: The formatter wasn't able to pick a good layout for your document. This is an internal Fexo "
    "error. Please report if necessary.";

// Replaces each "{}" with the next argument, in order. Once the arguments run out, any further
// "{}" is copied as it stands, and surplus arguments are dropped. For example, fill("a {} b {}",
// {"X"}) gives "a X b {}".
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string out;
  auto arg = args.begin();
  size_t i = 0;
  while (i < pattern.size()) {
    // compare(i, 2, ...) clamps at the end of the pattern, so a lone "{" as the last character
    // compares unequal and is copied byte by byte.
    if (pattern.compare(i, 2, "{}") == 0 && arg != args.end()) {
      out += *arg++;
      i += 2;
    } else {
      out += pattern[i++];
    }
  }
  return out;
}

// Prints both bounds in decimal, joined by "..": a range from 3 to 10 prints as "3..10".
std::string range_text(ByteRange r) { return std::to_string(r.start) + ".." + std::to_string(r.end); }

}  // namespace

// kind must be a declared enumerator, because its numeric value is used directly as the array
// index.
std::string_view display_tag_kind(TagKind kind) { return TAG_KIND_NAMES[static_cast<int>(kind)]; }

void write_tag_kind_name(std::string& out, TagKind kind) { out += display_tag_kind(kind); }

// A null element means the document ended. For Content and EndOfDocument the tag stays Indent as a
// fixed filler. No message reads that tag, and the fixed value keeps the defaulted operator==
// exact.
ActualElement ActualElement::of(const FormatElement* element) {
  if (element == nullptr) return {ActualElementKind::EndOfDocument, TagKind::Indent};
  if (element->kind() == ElementKind::StartTag) return {ActualElementKind::Start, element->tag_kind()};
  if (element->kind() == ElementKind::EndTag) return {ActualElementKind::End, element->tag_kind()};
  return {ActualElementKind::Content, TagKind::Indent};
}

// Each factory sets only the fields its kind uses and leaves the rest at their defaults. Two
// errors of the same kind and values therefore compare equal under the defaulted operator==.
DocumentError DocumentError::start_end_tag_mismatch(TagKind start, TagKind end) {
  DocumentError e;
  e.kind = DocumentErrorKind::StartEndTagMismatch;
  e.start_kind = start;
  e.end_kind = end;
  return e;
}

// start_kind holds the kind of the unmatched end tag here, and the message names it.
DocumentError DocumentError::start_tag_missing(TagKind kind) {
  DocumentError e;
  e.kind = DocumentErrorKind::StartTagMissing;
  e.start_kind = kind;
  return e;
}

DocumentError DocumentError::expected_start(TagKind expected, ActualElement actual) {
  DocumentError e;
  e.kind = DocumentErrorKind::ExpectedStart;
  e.start_kind = expected;
  e.actual = actual;
  return e;
}

DocumentError DocumentError::unknown_group_id(GroupId id) {
  DocumentError e;
  e.kind = DocumentErrorKind::UnknownGroupId;
  e.group_id = id;
  return e;
}

LayoutError LayoutError::syntax_error(std::string message) {
  LayoutError e;
  e.kind = LayoutErrorKind::SyntaxError;
  e.message = std::move(message);
  return e;
}

LayoutError LayoutError::range_error(ByteRange input, ByteRange tree) {
  LayoutError e;
  e.kind = LayoutErrorKind::RangeError;
  e.input = input;
  e.tree = tree;
  return e;
}

LayoutError LayoutError::invalid_document(DocumentError error) {
  LayoutError e;
  e.kind = LayoutErrorKind::InvalidDocument;
  e.document = error;
  return e;
}

// A default-constructed LayoutError already has kind PoorLayout and needs no fields.
LayoutError LayoutError::poor_layout() { return LayoutError{}; }

std::string display_document_error(const DocumentError& error) {
  switch (error.kind) {
    case DocumentErrorKind::StartEndTagMismatch:
      // The first slot is the kind of the open frame, the second the end tag that was found.
      return fill(MSG_START_END_TAG_MISMATCH, {display_tag_kind(error.start_kind), display_tag_kind(error.end_kind)});
    case DocumentErrorKind::StartTagMissing:
      return fill(MSG_START_TAG_MISSING, {display_tag_kind(error.start_kind)});
    case DocumentErrorKind::ExpectedStart: {
      std::string_view expected = display_tag_kind(error.start_kind);
      switch (error.actual.kind) {
        case ActualElementKind::Content:
          return fill(MSG_EXPECTED_START_CONTENT, {expected});
        case ActualElementKind::Start:
          return fill(MSG_EXPECTED_START_START, {expected, display_tag_kind(error.actual.tag)});
        case ActualElementKind::End:
          return fill(MSG_EXPECTED_START_END, {expected, display_tag_kind(error.actual.tag)});
        case ActualElementKind::EndOfDocument:
          return fill(MSG_EXPECTED_START_EOD, {expected});
      }
      // Reached only when actual.kind is outside the enumerators; the function then returns an
      // empty string.
      break;
    }
    case DocumentErrorKind::UnknownGroupId: {
      std::string id;
      // The same text, such as "#7", fills both slots of the message.
      write_group_id(id, error.group_id);
      return fill(MSG_UNKNOWN_GROUP_ID, {id, id});
    }
  }
  return std::string();
}

std::string display_print_failure(const PrintFailure& failure) {
  // Gives "Invalid document: " followed by the same detail text the layout error shows.
  return fill(MSG_INVALID_DOCUMENT, {display_document_error(failure.error)});
}

std::string display_layout_error(const LayoutError& error) {
  switch (error.kind) {
    case LayoutErrorKind::SyntaxError:
      return fill(MSG_SYNTAX_ERROR, {error.message});
    case LayoutErrorKind::RangeError:
      return fill(MSG_RANGE_ERROR, {range_text(error.input), range_text(error.tree)});
    case LayoutErrorKind::InvalidDocument:
      // Uses the same detail text as a print failure, with the internal-error note after a blank
      // line.
      return fill(MSG_LAYOUT_INVALID_DOCUMENT, {display_document_error(error.document)});
    case LayoutErrorKind::PoorLayout:
      // This template has no placeholders, so it is copied without calling fill.
      return std::string(MSG_POOR_LAYOUT);
  }
  return std::string();
}

}  // namespace nuvra::fexo_formatter
