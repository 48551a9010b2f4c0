#pragma once
// The day card's wiring into the delegate: whoever puts the island into the delegate calls
// this once with it, and every day-card request (hot key, tray, pushes) then paints the
// card there.

namespace lumo {

class AppDelegate;
class DayCardPresenter;
class SurfacePresenter;
class SystemLog;

// The presenter is a child of the delegate and lives as long as it.
DayCardPresenter* installDayCard(AppDelegate& delegate, SurfacePresenter& island,
                                 SystemLog& systemLog);

}  // namespace lumo
