// Saves round after round of one state into an INI file until it is killed, for
// the kill test. Each round writes every key of [State] in one save: Round, Check
// and End hold the round's number, Filler holds it followed by ':' and a run of
// 'f's long enough that a kill often lands in the middle of a save.
//
//   ini_kill_writer FILE FIRST_ROUND FILLER_SIZE
//
// Writes one byte to standard output once the file has been read.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/classes/ini_class.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: ini_kill_writer FILE FIRST_ROUND FILLER_SIZE\n", stderr);
        return 2;
    }
    const long long first = std::stoll(argv[2]);
    const std::string filler(std::stoul(argv[3]), 'f');
    app::IniClass ini;
    ini.Init(argv[1]);
    if (::write(STDOUT_FILENO, "r", 1) != 1) return 1;
    for (long long round = first;; ++round) {
        const std::string n = std::to_string(round);
        const app::IniClass::Entry entries[] = {
            {"Round", n}, {"Check", n}, {"Filler", n + ":" + filler}, {"End", n}};
        ini.Update("State", entries);
    }
}
