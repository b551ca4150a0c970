#pragma once
// ALSA and the JACK client library print their probing (no sound card, no JACK server) straight
// to standard error, where a machine without sound looks like a broken install. Once routed, those
// messages become debug records of the program's log, and JACK never starts a server of its own.
namespace ferrowhistle::platform {

// Idempotent; call before PortAudio (or anything else) initialises ALSA or JACK.
void route_sound_system_messages();

// Tells JACK never to start a server (routing does it too). It changes the environment, so the
// program calls it before its first thread starts; afterwards it only reads.
void forbid_jack_server_start();

}  // namespace ferrowhistle::platform
