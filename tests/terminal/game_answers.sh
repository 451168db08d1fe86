# What the game tests share: every state's capital, to answer the questions read off
# the screen, and the texts of the game's rows. Sourced after lib.sh.

declare -A capitals=(
    [Alabama]="Montgomery" [Alaska]="Juneau" [Arizona]="Phoenix" [Arkansas]="Little Rock"
    [California]="Sacramento" [Colorado]="Denver" [Connecticut]="Hartford" [Delaware]="Dover"
    [Florida]="Tallahassee" [Georgia]="Atlanta" [Hawaii]="Honolulu" [Idaho]="Boise"
    [Illinois]="Springfield" [Indiana]="Indianapolis" [Iowa]="Des Moines" [Kansas]="Topeka"
    [Kentucky]="Frankfort" [Louisiana]="Baton Rouge" [Maine]="Augusta" [Maryland]="Annapolis"
    [Massachusetts]="Boston" [Michigan]="Lansing" [Minnesota]="St. Paul"
    [Mississippi]="Jackson" [Missouri]="Jefferson City" [Montana]="Helena"
    [Nebraska]="Lincoln" [Nevada]="Carson City" [New Hampshire]="Concord"
    [New Jersey]="Trenton" [New Mexico]="Santa Fe" [New York]="Albany"
    [North Carolina]="Raleigh" [North Dakota]="Bismarck" [Ohio]="Columbus"
    [Oklahoma]="Oklahoma City" [Oregon]="Salem" [Pennsylvania]="Harrisburg"
    [Rhode Island]="Providence" [South Carolina]="Columbia" [South Dakota]="Pierre"
    [Tennessee]="Nashville" [Texas]="Austin" [Utah]="Salt Lake City" [Vermont]="Montpelier"
    [Virginia]="Richmond" [Washington]="Olympia" [West Virginia]="Charleston"
    [Wisconsin]="Madison" [Wyoming]="Cheyenne"
)

# Row 20 up to the state's name, as a question starts.
question_lead="             What is the capital of "

# Row 16 as the score panel shows it.
panel() { printf '%-24s%-24s%s' "Level: $1" "Right: $2" "Wrong: $3"; }

# Row 20 at the goal, where the game waits for a key before the contest.
goal_announcement="             THUNDERGRUMBLES guards the goal !! Press any key to face him."
goal_announcement_fg="$(printf '4%.0s' $(seq 15))$(printf 'F%.0s' $(seq 46))"
