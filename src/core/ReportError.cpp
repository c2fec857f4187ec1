#include "core/ReportError.h"

#include "core/Logger.h"
#include "platform/MessageBox.h"

bool reportError(std::string message) {
    Logs::instance().writeString("ERROR:" + message);
    platform::showWarningBox("Error!", message);
    return true;
}
