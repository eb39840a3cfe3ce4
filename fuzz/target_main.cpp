#include "fuzz_entries.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// One libFuzzer target; VANTREL_FUZZ_ENTRY names its entry function.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    vantrel::fuzz::VANTREL_FUZZ_ENTRY(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
