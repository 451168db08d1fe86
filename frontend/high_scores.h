// The high-scores screen the menu starts: the games won in this run.
#pragma once

void showHighScores();
