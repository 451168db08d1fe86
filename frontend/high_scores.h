// The high-scores screen the menu starts.
#pragma once

void showHighScores();
