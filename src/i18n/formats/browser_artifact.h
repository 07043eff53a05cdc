// The browser artifact of one compiled requested locale: for a chosen set of outputs their
// bundle locale, internal identifier and contract, and per bundle locale a partition of the
// compiled bundle text cut down to the messages those outputs reach through message
// references. Partitions are spans of the bundle text copied byte for byte, never
// re-serialised. The document is a pure function of the catalog, the locale and the request.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "i18n/formats/artifact_loader.h"
#include "i18n/formats/compile_result.h"
#include "i18n/formats/i18n_error.h"
#include "json/json.h"

namespace nuvra::i18n {

inline constexpr std::string_view BROWSER_RUNTIME = "@fluent/bundle@0.19.1";

struct BrowserArtifactRequest {
  std::vector<std::string> outputs;   // defaulted: empty
  std::vector<std::string> messages;  // defaulted: empty
  bool operator==(const BrowserArtifactRequest&) const = default;
};

// Closed record; both fields default to the empty list.
json::Result<BrowserArtifactRequest> parse_browser_artifact_request(std::string_view text);

// A catalog of plain values: a compile result's manifest and bundle texts (a loaded catalog
// is read through its tables instead, below). The referenced values must outlive the call;
// nothing is kept after it.
struct BrowserCatalogView {
  std::string_view revision;
  std::string_view formats_revision;
  const Manifest* manifest = nullptr;
  const Artifacts* artifacts = nullptr;
};

// The document, or the first failure in this order: I18N_BROWSER_REQUEST_JSON,
// I18N_BROWSER_LOCALE (exact key of the manifest), I18N_BROWSER_OUTPUT / I18N_BROWSER_MESSAGE
// (empty, repeated or unknown names), I18N_BROWSER_BUNDLE (missing, unparsable or
// non-message bundle, closure reaching a missing message), I18N_INTERNAL_JSON.
I18nResult<std::string> build_browser_artifact(const BrowserCatalogView& catalog, std::string_view locale,
                                               std::string_view request_json);
// The same document cut from a loaded artifact's tables.
I18nResult<std::string> build_browser_artifact(const LoadedArtifact& artifact, std::string_view locale,
                                               std::string_view request_json);

}  // namespace nuvra::i18n
