#pragma once
/*
 * Picture mode of the host programs (--shot): the plug-in's editor in an owner
 * window off the screen, pictured once it has settled (hosts/common/ShotPicture.h),
 * written as a BMP file. The dialog guard and the message-box answers stand by
 * the whole time. Each format supplies its plug-in as a ShotSubject.
 *
 * Threads: the mode's only thread, which owns the editor.
 */

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {
class PluginDialogGuard;
}

namespace hostcommon {

/** The plug-in a picture is taken of, as its format loads and shows it. */
class ShotSubject
{
public:
    virtual ~ShotSubject() = default;
    /** Loads the plug-in with block (zeroed, 64-byte aligned) in place of the
        shared one; nobody else reads it. */
    virtual bool load(void* block) = 0;
    virtual bool hasEditor() = 0;
    /** Opens the editor in owner; runs under the fault guard. */
    virtual bool showEditor(std::uint64_t owner) = 0;
    /** The editor's own window inside the owner, 0 when there is none. */
    virtual std::uint64_t container() = 0;
    /** The work the editor thread owes its windows between two pictures. */
    virtual void service() = 0;
    /** Unloads the plug-in; a fault in it is swallowed. */
    virtual void unload() = 0;
};

/** Starts guard against a plug-in's dialogs: focus repair, its log (prefix + text;
    none for an empty prefix) and the silent message-box answers, with the line
    "<prefix>message boxes answered silently (N entry points)" when logPatch. */
void startDialogGuard(platform::PluginDialogGuard& guard, const std::string& prefix, bool logPatch);

/** The picture of subject's editor in outPath, waiting up to budgetMs for it to
    settle: 0 written, 2 not loaded or no owner window, 3 the editor faulted while
    opening, 4 no editor, 5 no picture or the file was not written. ownerClass
    names the owner window; blockBytes is the size of the private block. The
    subject is left loaded after a failed load or a fault (the plug-in may still
    point into it). */
int runShotMode(ShotSubject& subject, std::size_t blockBytes, const char* ownerClass, const std::string& outPath,
                int budgetMs);

} // namespace hostcommon
