#pragma once
// The slide of the connection dialog's application list: closed (address rows stacked, list
// hidden), opening, open (rows slid away, list filling the panel) and closing, timed over the
// setting slide_time. Pure state: the dialog moves its widgets by GetProgress.

class ConnectionSlide {
public:
    enum State : int { kClosed = 0, kOpening = 1, kOpen = 2, kClosing = 3 };

    State GetState() const { return state_; }
    float GetTime() const { return time_; }

    // A server was attached: a closed slide starts opening; any other state stays.
    // True when it started.
    bool Open();
    // The server went away: closing from any state, from where the slide stands.
    void Close();
    // Moves a sliding list on by dt seconds over a slide of `duration` seconds; an opening
    // reaches kOpen once its time reaches the duration, a closing kClosed at time 0.
    void Advance(float dt, float duration);
    // 0 closed to 1 open, eased (3u^2 - 2u^3 of the elapsed fraction u) while sliding.
    float GetProgress(float duration) const;

private:
    State state_ = kClosed;
    float time_ = 0;
};
