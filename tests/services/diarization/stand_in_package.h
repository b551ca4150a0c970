#pragma once
// A speaker-label package for tests: the system python3 as its interpreter and the scripted
// stand-in worker as its runner script, told what to print through behaviour.json.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ferrowhistle::testing {

inline const std::filesystem::path kSystemPython = "/usr/bin/python3";

class StandInPackage {
 public:
  explicit StandInPackage(std::filesystem::path folder) : folder_(std::move(folder)) {
    std::filesystem::create_directories(folder_ / "scripts");
    std::filesystem::copy_file(std::filesystem::path(FW_SOURCE_DIR) / "tests/services/diarization/scripted_worker.py",
                               runner_script(), std::filesystem::copy_options::overwrite_existing);
    set_behaviour(nlohmann::json::object());
  }

  const std::filesystem::path& folder() const { return folder_; }
  std::filesystem::path runner_script() const { return folder_ / "scripts" / "try_pyannote_diarization.py"; }

  void set_behaviour(const nlohmann::json& behaviour) const {
    std::ofstream(folder_ / "scripts" / "behaviour.json") << behaviour.dump();
  }

  // Every start ({"argv", "script", "env"}) and request ({"request", "wav_exists", ...}) so far.
  std::vector<nlohmann::json> calls() const {
    std::vector<nlohmann::json> out;
    std::ifstream in(folder_ / "scripts" / "calls.jsonl");
    for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
    return out;
  }
  std::vector<nlohmann::json> starts() const { return with_key("argv"); }
  std::vector<nlohmann::json> requests() const { return with_key("request"); }
  // Workers that ended after answering, once nothing reads their input any more.
  std::size_t exits() const { return with_key("exited").size(); }

 private:
  std::vector<nlohmann::json> with_key(const char* key) const {
    std::vector<nlohmann::json> out;
    for (auto& call : calls()) {
      if (call.contains(key)) out.push_back(call);
    }
    return out;
  }

  std::filesystem::path folder_;
};

}  // namespace ferrowhistle::testing
