#pragma once
// The priority a desktop grants a sound client's threads that are not real-time, the one PipeWire
// asks for its own: the entry's capture process and the thread that answers presses run ahead of
// the login's other work, so that a press on a busy machine is answered and recorded soon. Only
// what the system lets this user take (its nice limit, or the right to raise priority); otherwise
// the thread keeps the priority it has. The sound server's client asks the real-time priority for
// the thread that carries the sound itself.
namespace ferrowhistle::entry {

// Raises the calling thread's priority, and so that of the threads it starts afterwards; whether
// it was raised.
bool raise_to_sound_client_priority();

}  // namespace ferrowhistle::entry
