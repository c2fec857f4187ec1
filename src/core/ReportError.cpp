#include "core/ReportError.h"

#include "core/Logger.h"
#include "core/TextUtils.h"
#include "platform/MessageBox.h"

bool reportError(std::string message) { return reportError(std::move(message), std::string()); }

bool reportError(std::string message, const std::string& detail) {
    message = cutText(std::move(message));
    Logs::instance().writeString("ERROR:" + message);
    platform::showWarningBox("Error!", detail.empty() ? message : message + ": " + cutText(detail));
    return true;
}
