#pragma once
#include <string>

// What the portal window asks of the player window: the portal's links choose what plays, and the
// portal coming back brings the player with it. The player window offers it to the portal when it
// is created, so the portal needs nothing else of the player's window.
class ProgrammePlayer
{
public:
    // Plays a descrambled programme address of the portal by its media type; only addresses of
    // the network are loaded.
    virtual void playProgramme(const std::string& media) = 0;
    // The viewing ends for a new login: a new start report is due and playback stops.
    virtual void stopViewing() = 0;
    // Takes the player window out of the minimised or maximised state.
    virtual void bringBack() = 0;

protected:
    ~ProgrammePlayer() = default;
};
