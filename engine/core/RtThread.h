#pragma once

namespace engine {

/** True on a thread while it is inside engine::audioCallback. Allocation
    checks in tests use it. [[ any_thread ]] */
bool isInsideAudioCallback();

/** Marks the calling thread as inside the audio callback for its lifetime. */
class AudioCallbackScope {
public:
    AudioCallbackScope();
    ~AudioCallbackScope();
    AudioCallbackScope(const AudioCallbackScope&) = delete;
    AudioCallbackScope& operator=(const AudioCallbackScope&) = delete;

private:
    bool previous_;
};

/** Sets flush-to-zero and denormals-are-zero on the calling thread. [[ audio_thread ]] */
void setDenormalMode();

} // namespace engine
