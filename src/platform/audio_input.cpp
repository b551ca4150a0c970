/*
 * Names sample formats from a table and gives devices a default way to visit their capture ranges
 * one by one.
 */
#include "platform/audio_input.h"

#include <array>
#include <utility>

namespace ferrowhistle::platform {
namespace {

constexpr std::array<std::pair<SampleFormat, std::string_view>, 10> kFormatNames{{
    {SampleFormat::I8, "I8"},
    {SampleFormat::I16, "I16"},
    {SampleFormat::I32, "I32"},
    {SampleFormat::I64, "I64"},
    {SampleFormat::U8, "U8"},
    {SampleFormat::U16, "U16"},
    {SampleFormat::U32, "U32"},
    {SampleFormat::U64, "U64"},
    {SampleFormat::F32, "F32"},
    {SampleFormat::F64, "F64"},
}};

}  // namespace

std::string_view sample_format_name(SampleFormat format) {
  for (const auto& [value, name] : kFormatNames) {
    if (value == format) return name;
  }
  // Reached only by a value outside the table, such as one cast from an integer.
  return "?";
}

std::expected<void, std::string> AudioInputDevice::visit_supported_input_configs(
    const std::function<bool(const SupportedInputConfigRange&)>& visit) const {
  // The whole list is fetched first, so stopping early saves visits but not the query; it still
  // counts as success.
  auto ranges = supported_input_configs();
  if (!ranges) return std::unexpected(std::move(ranges.error()));
  for (const auto& range : *ranges) {
    if (!visit(range)) break;
  }
  return {};
}

}  // namespace ferrowhistle::platform
