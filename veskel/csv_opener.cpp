// Opens a comma-separated file through the driver from a process of its own, for
// the tests of the import file's share locks:
//
//   veskel_csv_opener FILE MODE [hold]
//
// MODE is the open mode in hexadecimal (22 reads and writes, others denied
// writing). Without "hold" it closes at once; with it, it writes one byte to
// standard output once the open is done and keeps the file open until its standard
// input ends. The exit status is the open's error code (0 when it opened).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/files/csv_driver.h"
#include "platform/files/file.h"
#include "veskel/records.h"

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4 || (argc == 4 && std::string(argv[3]) != "hold")) {
        std::fputs("usage: veskel_csv_opener FILE MODE [hold]\n", stderr);
        return 100;
    }
    const auto mode = static_cast<rt::BYTE>(std::strtoul(argv[2], nullptr, 16));
    files::CsvDriver driver("/ALWAYSQUOTE=off");
    veskel::ImportRecord rec{};
    files::File file(argv[1], rec);
    file.bind(driver);
    file.open(mode);
    const int error = file.error();
    if (argc == 4) {
        if (::write(STDOUT_FILENO, "o", 1) != 1) return 101;
        char c;
        while (::read(STDIN_FILENO, &c, 1) > 0) {
        }
    }
    file.close();
    return error;
}
