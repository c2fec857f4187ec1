/*
 * Each reporting function passes its message through logError, which counts, cuts and logs it,
 * then hands the returned text to its own platform output.
 */
#include "core/ReportError.h"

#include "core/Logger.h"
#include "core/TextUtils.h"
#include "platform/MessageBox.h"

namespace {

size_t reported = 0;

// Counts and logs the error; the text its box shows.
std::string logError(std::string message, const std::string& detail) {
    ++reported;
    // Cut before logging, so log and box carry the same message; the detail is cut separately, so
    // the joined text can be longer than one cut text.
    message = cutText(std::move(message));
    Logs::instance().writeString("ERROR:" + message);
    return detail.empty() ? message : message + ": " + cutText(detail);
}

}  // namespace

void reportError(std::string message) { reportError(std::move(message), std::string()); }

void reportError(std::string message, const std::string& detail) {
    platform::showWarningBox("Error!", logError(std::move(message), detail));
}

void reportErrorOnTerminal(std::string message, const std::string& detail) {
    platform::showWarningBoxAndLine("Error!", logError(std::move(message), detail));
}

void reportErrorWithoutBox(std::string message) {
    platform::writeWarningLine("Error!", logError(std::move(message), std::string()));
}

size_t errorsReported() { return reported; }
