/*
 * Registers the program's shortcuts with KDE's kglobalaccel over the session bus and hears their
 * presses from it. open gives an object only if the service already has an owner on the bus; the
 * object keeps a plain reference to that bus, which must outlive it. add sends a chord as a Qt key
 * code and turns the code the service answers with back into text, so the two key functions have
 * to agree on their tables. The shortcuts themselves are not cached here: holds asks the service
 * each time.
 */
#include "platform/linux/kde_shortcut_settings.h"

#include <array>
#include <utility>

#include "core/log.h"
#include "platform/linux/portal/portal_bus.h"

namespace ferrowhistle::platform {
namespace {

constexpr log::Logger kLog{"ferrowhistle::platform::kde_shortcuts"};
constexpr const char* kSettingsService = "org.kde.kglobalaccel";
constexpr const char* kSettingsPath = "/kglobalaccel";
constexpr const char* kSettingsInterface = "org.kde.KGlobalAccel";
constexpr const char* kComponentInterface = "org.kde.kglobalaccel.Component";
// Passed to each bus call by itself, not to an operation as a whole: add makes two calls.
constexpr std::chrono::milliseconds kSettingsAnswer{3000};
// The settings' flag for a shortcut that is in use now (not only remembered).
constexpr std::uint32_t kSetPresent = 2;

// The modifier bits lie above the highest key code used here (F35, 0x01000052), so a chord is one
// integer: Ctrl+Shift+Space is 0x04000000 | 0x02000000 | 0x20 = 0x06000020.
constexpr int kShiftCode = 0x02000000;
constexpr int kControlCode = 0x04000000;
constexpr int kAltCode = 0x08000000;
constexpr int kMetaCode = 0x10000000;
constexpr int kModifierCodes = kShiftCode | kControlCode | kAltCode | kMetaCode;

// The program's keys that have a name of their own, with Qt's code for each.
constexpr std::array<std::pair<const char*, int>, 20> kNamedKeys{{
    {"space", 0x20},           {"return", 0x01000004}, {"tab", 0x01000001}, {"escape", 0x01000000},
    {"backspace", 0x01000003}, {"delete", 0x01000007}, {"up", 0x01000013},  {"down", 0x01000015},
    {"left", 0x01000012},      {"right", 0x01000014},  {"minus", 0x2d},     {"equal", 0x3d},
    {"bracketleft", 0x5b},     {"bracketright", 0x5d}, {"backslash", 0x5c}, {"semicolon", 0x3b},
    {"quote", 0x27},           {"comma", 0x2c},        {"period", 0x2e},    {"slash", 0x2f},
}};
// Only keys that have no printable character to show; qt_key_text writes the punctuation and
// letters as the character itself.
constexpr std::array<std::pair<int, const char*>, 10> kKeyTexts{{
    {0x20, "Space"},
    {0x01000004, "Return"},
    {0x01000001, "Tab"},
    {0x01000000, "Esc"},
    {0x01000003, "Backspace"},
    {0x01000007, "Del"},
    {0x01000013, "Up"},
    {0x01000015, "Down"},
    {0x01000012, "Left"},
    {0x01000014, "Right"},
}};
// F1; the codes up to F35 follow without gaps, which both directions of the conversion count on.
constexpr int kFirstFunctionKey = 0x01000030;

// The service knows an action by these four strings in this order; holds relies on the id being
// second. The result is a floating reference, which the g_variant_new that packs it takes over.
GVariant* action_id(const std::string& component, const std::string& display_name, const std::string& id,
                    const std::string& description) {
  const char* parts[] = {component.c_str(), id.c_str(), display_name.c_str(), description.c_str()};
  return g_variant_new_strv(parts, 4);
}

}  // namespace

int qt_key_code(const KeyChord& chord) {
  int code = 0;
  for (const auto& [name, value] : kNamedKeys) {
    if (chord.key == name) code = value;
  }
  if (chord.key == "backquote") code = 0x60;
  // Letters go by their capital's code, so "a" gives 0x41; Shift is told by its own bit alone.
  if (chord.key.size() == 1 && chord.key[0] >= 'a' && chord.key[0] <= 'z') code = chord.key[0] - 'a' + 'A';
  if (chord.key.size() == 1 && chord.key[0] >= '0' && chord.key[0] <= '9') code = chord.key[0];
  // A lone "f" is too short for this and stays the letter. "f5" gives 0x01000030 + 5 - 1 =
  // 0x01000034, while "f0" and "f36" leave the code at 0.
  if (chord.key.size() >= 2 && chord.key[0] == 'f' &&
      chord.key.find_first_not_of("0123456789", 1) == std::string::npos) {
    const int number = std::stoi(chord.key.substr(1));
    if (number >= 1 && number <= 35) code = kFirstFunctionKey + number - 1;
  }
  // Leaves before the modifiers are added: Ctrl with an unknown key would otherwise give
  // 0x04000000, and callers could not tell it from a real code.
  if (code == 0) return 0;
  if (chord.modifiers & kControl) code |= kControlCode;
  if (chord.modifiers & kOption) code |= kAltCode;
  if (chord.modifiers & kShift) code |= kShiftCode;
  if (chord.modifiers & kSuper) code |= kMetaCode;
  return code;
}

std::string qt_key_text(int code) {
  std::string text;
  if (code & kControlCode) text += "Ctrl+";
  if (code & kAltCode) text += "Alt+";
  if (code & kShiftCode) text += "Shift+";
  if (code & kMetaCode) text += "Meta+";
  // Clears just the four modifiers named above. Any higher bit stays in the key, which then
  // matches nothing below and shows as "?".
  const int key = code & ~kModifierCodes;
  for (const auto& [value, name] : kKeyTexts) {
    if (key == value) return text + name;
  }
  if (key >= kFirstFunctionKey && key < kFirstFunctionKey + 35)
    return text + "F" + std::to_string(key - kFirstFunctionKey + 1);
  if (key > 0x20 && key < 0x7f) return text + static_cast<char>(key);
  return text + "?";
}

std::unique_ptr<KdeShortcutSettings> KdeShortcutSettings::open(PortalBus& bus, std::string component,
                                                               std::string display_name) {
  // Only where the desktop runs them already: asking the bus for them would start KDE's service on
  // another desktop that merely has it installed.
  const auto owned = bus.call_service("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                      "NameHasOwner", g_variant_new("(s)", kSettingsService), "(b)", kSettingsAnswer);
  // A gboolean, since "b" writes an int through the pointer. It stays FALSE when the call fails,
  // so a failed question counts as no service.
  gboolean running = FALSE;
  if (owned) g_variant_get(owned->get(), "(b)", &running);
  if (!running) {
    kLog.info("the desktop runs no shortcut settings of its own on the session bus");
    return nullptr;
  }
  return std::unique_ptr<KdeShortcutSettings>(
      new KdeShortcutSettings(bus, std::move(component), std::move(display_name)));
}

KdeShortcutSettings::KdeShortcutSettings(PortalBus& bus, std::string component, std::string display_name)
    : bus_(bus), component_(std::move(component)), display_name_(std::move(display_name)) {}

// Asks for the component's whole list with an empty id and looks for `id` in it. A failed call
// also answers false, so false does not prove that the shortcut is absent.
bool KdeShortcutSettings::holds(const std::string& id) {
  const auto actions =
      bus_.call_service(kSettingsService, kSettingsPath, kSettingsInterface, "allActionsForComponent",
                        g_variant_new("(@as)", action_id(component_, display_name_, "", "")), "(aas)", kSettingsAnswer);
  if (!actions) return false;
  GVariantIter* listed = nullptr;
  g_variant_get(actions->get(), "(aas)", &listed);
  bool found = false;
  GVariant* action = nullptr;
  // found is tested first, so no further action is taken from the iterator after a match; each one
  // taken is a reference of its own to release.
  while (!found && g_variant_iter_next(listed, "@as", &action)) {
    const glib::Variant owned(action);
    gsize count = 0;
    const gchar** parts = g_variant_get_strv(action, &count);
    found = count >= 2 && id == parts[1];
    // Frees the array only: the strings in it belong to the variant.
    g_free(parts);
  }
  g_variant_iter_free(listed);
  return found;
}

std::expected<std::string, std::string> KdeShortcutSettings::add(const std::string& id, const std::string& description,
                                                                 const KeyChord& chord) {
  // Both calls below pack this action. Without sinking the floating reference, the first
  // g_variant_new would take it over and the second would use a released variant.
  GVariant* action = g_variant_ref_sink(action_id(component_, display_name_, id, description));
  const glib::Variant owned(action);
  if (auto registered = bus_.call_service(kSettingsService, kSettingsPath, kSettingsInterface, "doRegister",
                                          g_variant_new("(@as)", action), "()", kSettingsAnswer);
      !registered) {
    return std::unexpected(registered.error());
  }
  const int code = qt_key_code(chord);
  GVariantBuilder keys;
  g_variant_builder_init(&keys, G_VARIANT_TYPE("ai"));
  // A key without a code sends an empty list: the shortcut is still registered, with no key
  // proposed.
  if (code != 0) g_variant_builder_add(&keys, "i", code);
  // Without the flag that forbids it, keys the user gave the shortcut there before are kept.
  const auto set = bus_.call_service(kSettingsService, kSettingsPath, kSettingsInterface, "setShortcut",
                                     g_variant_new("(@asaiu)", action, &keys, kSetPresent), "(ai)", kSettingsAnswer);
  if (!set) return std::unexpected(set.error());
  GVariantIter* assigned = nullptr;
  g_variant_get(set->get(), "(ai)", &assigned);
  std::string trigger;
  gint32 key = 0;
  // Takes the first key the service really assigned, which may differ from `chord`. Zeros are
  // empty places: an answer of 0, 0x06000020 gives "Ctrl+Shift+Space", and only zeros give an
  // empty trigger, which is still a success.
  while (trigger.empty() && g_variant_iter_next(assigned, "i", &key)) {
    if (key != 0) trigger = qt_key_text(key);
  }
  g_variant_iter_free(assigned);
  return trigger;
}

void KdeShortcutSettings::on_pressed(Pressed pressed) {
  const auto path = bus_.call_service(kSettingsService, kSettingsPath, kSettingsInterface, "getComponent",
                                      g_variant_new("(s)", component_.c_str()), "(o)", kSettingsAnswer);
  // Without the object path there is nothing to subscribe to, so `pressed` is dropped and will not
  // run.
  if (!path) {
    kLog.warn("the desktop's shortcut settings did not name the program's shortcuts: {}", path.error());
    return;
  }
  // Borrowed from the answer in `path`, which has to live until the loop below is done.
  const gchar* object = nullptr;
  g_variant_get(path->get(), "(&o)", &object);
  // The press and release handlers share one callback, so state kept inside it is common to both.
  auto shared = std::make_shared<Pressed>(std::move(pressed));
  for (const auto& [member, state] : {std::pair{"globalShortcutPressed", KeyState::Pressed},
                                      std::pair{"globalShortcutReleased", KeyState::Released}}) {
    bus_.on_service_signal(kSettingsService, kComponentInterface, member, object,
                           [component = component_, shared, state = state](GVariant* parameters) {
                             // Unpacking a variant of another type is an error in GLib, so a
                             // signal of another shape is ignored first.
                             if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssx)"))) return;
                             const gchar* sender = nullptr;
                             const gchar* id = nullptr;
                             g_variant_get(parameters, "(&s&sx)", &sender, &id, nullptr);
                             // The signal's first string is the component's name; those of other
                             // programs are passed over.
                             if (component == sender) (*shared)(id, state);
                           });
  }
}

}  // namespace ferrowhistle::platform
