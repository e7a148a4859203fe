// Another program taking the activation ends every gesture that holds the
// pointer: each kind begun through the platform's input, in a probe
// process per look (the classes take the look they are built in).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string probe(const std::string& look, const std::string& rows = "") {
  std::string out;
  FILE* p = popen((std::string(GESTURES_PROBE) + " -laf " + look + " " + rows + " 2>&1").c_str(), "r");
  if (!p) return "cannot run the probe";
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  if (int status = pclose(p); status != 0) out += "status " + std::to_string(status) + "\n";
  return out;
}

// No grab and no capture is left: the menu and the list close with nothing
// chosen (the list reports it went up), a drag in a list, a slider's
// thumb, a spinner's held arrow and the image editor's shape end as their
// release at the pointer's last position would (the pointer moving on
// changes nothing more), the colour pop-up closes with no colour taken, a
// picture dragged to another window is dropped nowhere, the platform's
// move loop of a document ends where the pointer was; a modal window's
// grab under "modalgrab" is kept.
TEST(Gestures, AnotherProgramTakingTheActivationEndsEachAsItsReleaseWould) {
  const std::string common =
      "menu: grab 0 capture 0; open 0, chosen none\n"
      "pop-down list: grab 0 capture 0; dropped 1, open 0, row -1, codes 45\n"
      "list drag: grab 0 capture 0; selected 11 12 21 22 31 32, the pointer moving on: 11 12 21 22 31 32\n"
      "slider: grab 0 capture 0; moved by the drag 1, left where dragged 1, the pointer moving on moves it 0\n"
      "spinner: grab 0 capture 0; stepped while held 1, then still 1\n"
      "image tool: grab 0 capture 0; rectangle pixels 28 (its frame 28), Undo Draw, the pointer moving on: 28\n"
      "colour pop-up: grab 0 capture 0; shown 1, foreground 1\n"
      "drag between windows: grab 0 capture 0; picture shown 1, drops 0, dragging 0, picture left 0\n";
  const std::string modal = "modal window: grab 1 capture 1; still its grab 1\n";
  EXPECT_EQ(probe("win95"),
            common + "document title: grab 0 capture 0; lost in the move loop 1, moved by 30,20\n" + modal);
  EXPECT_EQ(probe("motif"), common + "document title: no document area in this look\n" + modal);
}

// A control that acts on its release, held when another program takes the
// activation, takes the press back: nothing runs, it is drawn up, a value
// stays, and the user letting go over it afterwards runs nothing either.
// The menus chose nothing; Open Look's press on a menu button previews the
// default item without a menu, and that item is not chosen. A palette's
// item runs no action, and the item chosen before stays chosen.
TEST(Gestures, AnotherProgramTakingTheActivationTakesBackAPressThatActsOnItsRelease) {
  const std::string nothingRuns = "notified 0, drawn pressed 0; let go there: notified 0\n";
  const std::string toggles = "notified 0, value 0, drawn pressed 0; let go there: notified 0, value 0\n";
  const std::string held = "grab 0 capture 0; held 1, ";
  const std::string buttonsAndToggles =
      "push button: " + held + nothingRuns +     //
      "default button: " + held + nothingRuns +  //
      "check box: " + held + toggles +           //
      "radio button: " + held + toggles +        //
      "option menu: " + held +
      "menu shown, notified 0, value 0, chosen none, drawn pressed 0; let go there: notified 0, value 0, chosen none\n";
  const std::string menuButton =
      "notified 0, chosen none, drawn pressed 0; let go there: notified 0, chosen none\n"
      "palette: grab 0 capture 0; actions 0, selected 0; let go there: actions 0, selected 0\n";
  for (const char* look : {"win95", "motif"})
    EXPECT_EQ(probe(look, "presses"), buttonsAndToggles + "menu button: " + held + "menu shown, " + menuButton) << look;
  EXPECT_EQ(probe("openlook", "presses"), buttonsAndToggles + "menu button: " + held + "no menu, " + menuButton);
}

}  // namespace
