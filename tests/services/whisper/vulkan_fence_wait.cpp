// ggml waits for the end of a graph by asking for its fence's status in a busy loop. On Mesa's
// software device that loop takes a processor from the threads that run the shaders (and compile
// them on first use), which doubled the Vulkan tests' processor time. The test program hands ggml
// a status call that waits on the fence for up to a millisecond instead: the same answers, without
// the busy loop. ggml finds the call through the loader's two look-up functions, and the program's
// own definitions of them come first in the symbol search (the target exports its symbols).
#include <dlfcn.h>
#include <vulkan/vulkan.h>

#include <cstdint>
#include <cstring>

namespace {

constexpr std::uint64_t kFenceWaitNs = 1'000'000;

template <class Function>
Function vulkan_loader_function(const char* name) {
  static void* const loader = ::dlopen("libvulkan.so.1", RTLD_NOW | RTLD_LOCAL);
  return loader != nullptr ? reinterpret_cast<Function>(::dlsym(loader, name)) : nullptr;
}

VKAPI_ATTR VkResult VKAPI_CALL fence_status_after_a_short_wait(VkDevice device, VkFence fence) {
  static const auto wait_for_fences = vulkan_loader_function<PFN_vkWaitForFences>("vkWaitForFences");
  const VkResult result = wait_for_fences(device, 1, &fence, VK_TRUE, kFenceWaitNs);
  return result == VK_TIMEOUT ? VK_NOT_READY : result;
}

bool names_fence_status(const char* name) { return name != nullptr && std::strcmp(name, "vkGetFenceStatus") == 0; }

}  // namespace

extern "C" VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL vkGetInstanceProcAddr(VkInstance instance, const char* name) {
  static const auto next = vulkan_loader_function<PFN_vkGetInstanceProcAddr>("vkGetInstanceProcAddr");
  if (instance != VK_NULL_HANDLE && names_fence_status(name)) {
    return reinterpret_cast<PFN_vkVoidFunction>(&fence_status_after_a_short_wait);
  }
  return next(instance, name);
}

extern "C" VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL vkGetDeviceProcAddr(VkDevice device, const char* name) {
  static const auto next = vulkan_loader_function<PFN_vkGetDeviceProcAddr>("vkGetDeviceProcAddr");
  if (names_fence_status(name)) return reinterpret_cast<PFN_vkVoidFunction>(&fence_status_after_a_short_wait);
  return next(device, name);
}
