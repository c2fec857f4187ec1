/*
 * Hands the process arguments to WinMain and its status to endRun.
 */
#include <string>
#include <vector>

#include "app/WinMain.h"
#include "script/OsTable.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv, argv + argc);
    return endRun(WinMain(arguments));
}
