#include <string>
#include <vector>

#include "app/WinMain.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv, argv + argc);
    return WinMain(arguments);
}
