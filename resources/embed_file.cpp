// Writes a C++ source that holds the bytes of a file:
//   embed_file INPUT OUTPUT.cpp FUNCTION_NAME
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

// Reads the whole input into memory before it opens the output, so an unreadable input leaves an
// existing output untouched.
int main(int argc, char** argv) {
  if (argc != 4) return 2;
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.eof() && in.fail()) return 1;
  FILE* out = std::fopen(argv[2], "w");
  if (!out) return 1;
  std::fprintf(out, "#include <cstdint>\n#include <span>\nnamespace {\nconst uint8_t kBytes[] = {\n");
  for (size_t i = 0; i < bytes.size(); ++i)
    std::fprintf(out, "%u,%s", bytes[i], (i % 24 == 23) ? "\n" : "");
  // The extra 0 keeps the array non-empty for an empty file; the span's count leaves it out.
  std::fprintf(out, "0};\n}  // namespace\nnamespace velt {\n");
  std::fprintf(out, "std::span<const uint8_t> %s() { return {kBytes, %zu}; }\n}  // namespace velt\n",
               argv[3], bytes.size());
  // Closing flushes buffered text, so a write error may first show here.
  return std::fclose(out) == 0 ? 0 : 1;
}
