#pragma once
// Why a download ended without its file. Only a lack of disk space is the user's to mend; every
// other end (the connection, a server, a bad file) reads the same to them.
#include <string>

namespace ferrowhistle::models {

enum class DownloadFailureKind { NoDiskSpace, DidNotFinish };

struct DownloadFailure {
  DownloadFailureKind kind = DownloadFailureKind::DidNotFinish;
  std::string sentence;  // what the user is told; the reasons went to the log
};

}  // namespace ferrowhistle::models
