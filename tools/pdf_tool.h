// save_pdf: the whole page of a tab as a PDF in the Downloads folder, listed
// as a finished download.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/task.h"
#include "tools/tool_dispatch.h"

namespace kv {
class BrowserTab;
}

namespace kv::Tools {

Task<Json> savePdf(Call call, std::shared_ptr<BrowserTab> tab);

// The file name's stem from a page title: "/" becomes "-", NUL and other
// control characters become "-", then the first 80 characters, shortened
// further to at most 240 bytes at a character boundary so that a counter and
// ".pdf" still fit a file name.
std::string pdfBaseName(std::string_view title);

// "<base>.pdf" in the folder, else "<base> 2.pdf", "<base> 3.pdf", …: the
// first name under which nothing exists.
std::filesystem::path freePdfPath(const std::filesystem::path& folder, const std::string& base);

}  // namespace kv::Tools
