// Loads the configuration the way the launcher does at start-up and writes
// it to a file: config_probe APP_DIR OUTPUT. The test copies this program
// into a folder of its own to control what lies beside the executable.
#include <fstream>

#include "config_text.h"
#include "log/log.h"
#include "records/config.h"

int main(int argc, char** argv)
{
    if (argc != 3) return 2;
    kestrove::init_log(argv[1]);
    std::ofstream(argv[2], std::ios::binary) << kestrove::testing::config_text(kestrove::load_config());
    return 0;
}
