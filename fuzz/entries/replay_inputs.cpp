/*
 * Gathers the replay inputs of a fuzz target: the regular files of its seed folder, then those of
 * its regression folder. Each folder's files are sorted by path, named by kind and file name, and
 * read whole in binary. replayCases pairs each input with the target's entry function.
 */
#include "replay_inputs.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace vantrel::fuzz {

namespace {

void addFolder(std::vector<ReplayInput>& inputs, const fs::path& folder, const std::string& kind)
{
    std::vector<fs::path> files;
    std::error_code ec;
    // A missing folder sets ec and yields no files, so a target may lack either folder.
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (entry.is_regular_file())
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        std::string name = kind + "_" + file.filename().string();
        // Every character but letters and digits becomes '_', so "a-b.txt" gives "seed_a_b_txt".
        std::replace_if(
            name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
        std::ifstream in(file, std::ios::binary);
        inputs.push_back({std::move(name), std::string(std::istreambuf_iterator<char>(in), {})});
    }
}

} // namespace

std::vector<ReplayInput> replayInputs(std::string_view target)
{
    std::vector<ReplayInput> inputs;
    addFolder(inputs, fs::path(VANTREL_FUZZ_SEEDS) / target, "seed");
    addFolder(inputs, fs::path(VANTREL_FUZZ_REGRESSIONS) / target, "regression");
    return inputs;
}

std::vector<ReplayCase> replayCases(std::string_view target, void (*entry)(std::string_view))
{
    std::vector<ReplayCase> cases;
    for (auto& input : replayInputs(target))
        cases.push_back({std::move(input.name), entry, std::move(input.bytes)});
    return cases;
}

} // namespace vantrel::fuzz
