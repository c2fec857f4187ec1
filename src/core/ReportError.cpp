#include "core/ReportError.h"

#include "core/Logger.h"
#include "core/TextUtils.h"
#include "platform/MessageBox.h"

namespace {

size_t reported = 0;

}  // namespace

bool reportError(std::string message) { return reportError(std::move(message), std::string()); }

bool reportError(std::string message, const std::string& detail) {
    ++reported;
    message = cutText(std::move(message));
    Logs::instance().writeString("ERROR:" + message);
    platform::showWarningBox("Error!", detail.empty() ? message : message + ": " + cutText(detail));
    return true;
}

bool reportErrorWithoutBox(std::string message) {
    ++reported;
    message = cutText(std::move(message));
    Logs::instance().writeString("ERROR:" + message);
    platform::writeWarningLine("Error!", message);
    return true;
}

size_t errorsReported() { return reported; }
