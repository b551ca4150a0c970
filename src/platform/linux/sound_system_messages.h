#pragma once
// ALSA and the JACK client library print their probing (no sound card, no JACK server) straight
// to standard error, where a machine without sound looks like a broken install. Once routed, those
// messages become debug records of the program's log (JACK's starting no server of its own is set in
// platform/program_environment.h).
namespace ferrowhistle::platform {

// Idempotent; call before PortAudio (or anything else) initialises ALSA or JACK.
void route_sound_system_messages();

}  // namespace ferrowhistle::platform
