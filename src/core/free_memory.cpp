/*
 * Makes glibc hand free heap memory back, keeping no padding.
 */
#include "core/free_memory.h"

#include <malloc.h>

namespace ferrowhistle::core {

void return_freed_memory() { ::malloc_trim(0); }

}  // namespace ferrowhistle::core
