// Expands a compressed history file (or any TarnZip file) in memory and
// writes the plain content: expand_history 0A250101.hsz 0A250101.hst
#include <tarnzip/tarnzip.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: expand_history SRC DST\n";
        return 2;
    }
    try {
        tarnzip::Header header = tarnzip::read_header(argv[1]);
        std::cout << argv[1] << ": " << tarnzip::codec_name(header.codec) << ", " << header.data_size
                  << " bytes of data in " << header.file_size << '\n';

        std::ifstream in(argv[1], std::ios::binary);
        std::vector<std::uint8_t> packed {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::vector<std::uint8_t> data = tarnzip::decode(packed);

        // On the disk in one call: tarnzip::expand_file(argv[1], argv[2]).
        std::ofstream out(argv[2], std::ios::binary);
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        if (!out.flush()) {
            std::cerr << argv[2] << ": cannot write\n";
            return 1;
        }
    } catch (const tarnzip::Error& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
    return 0;
}
