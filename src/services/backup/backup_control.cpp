/*
 * Creates the shared KeptPreview here, where its full type is included.
 */
#include "services/backup/backup_control.h"

#include "services/backup/kept_preview.h"

namespace ferrowhistle::backup {

BackupControl::BackupControl() : kept_preview(std::make_shared<KeptPreview>()) {}

}  // namespace ferrowhistle::backup
