# Started as the interface script (CONFIGURE_SCRIPT): loads the real
# configure.tcl from beside the executable, then drives the interface
# through the procedures its menus call, checks what it shows, and takes
# screenshots:
#   $env(CONFIGURE_UI_SHOT)            the main window with the sample field
#   <same directory>/configure-error.png   the error shown for a damaged file
# Every check runs; the failures are listed and the run ends with status 1.
source [file join [ExeDir] configure.tcl]

source [file join [file dirname [file normalize [info script]]] uitest-lib.tcl]

# The targets of the sample, counted from the file itself: every line that
# is not a comment or a header keyword, by the first letter of its type.
proc ::uitest::FileTargets {file} {
    set f [open $file]
    set counts [dict create all 0 prog 0 guide 0 sky 0 beyond 0]
    foreach line [split [read $f] \n] {
        set line [string trim $line]
        if {$line eq "" || [string index $line 0] in {* #}} { continue }
        set words [regexp -all -inline {\S+} $line]
        if {[string toupper [lindex $words 0]] in {LABEL UTDATE EQUINOX CENTRE PROGID MODE}} {
            continue
        }
        if {[string match -nocase WLEN* [lindex $words 0]]} { continue }
        dict incr counts all
        switch -glob -- [string toupper [lindex $words 7]] {
            F*      { dict incr counts guide }
            S*      { dict incr counts sky }
            default { dict incr counts prog }
        }
        if {[string match "*beyond the field edge*" $line]} { dict incr counts beyond }
    }
    close $f
    return $counts
}
# ---------------------------------------------------------------------------

proc ::uitest::Run {} {
    variable c
    variable sample
    variable shot
    variable tmp
    update
    file mkdir $tmp

    step "The window, its parts and the message pane"
    # The window, its parts and the message pane.
    assert "main window not mapped" {[winfo ismapped .]}
    foreach w {.menubar .toolbar .toolbar.alloc.progress .mimic.c .msgs.text .status} {
        assert "missing widget $w" {[winfo exists $w]}
    }
    assert "message pane does not start with the version line" \
        {[string match "*Version *" [.msgs.text get 1.0 1.end]]}
    label .bm1 -bitmap arrow
    label .bm2 -bitmap tick
    destroy .bm1 .bm2
    step "The allocation controls are there, ready; Cancel waits for a run"
    expect "allocation menu entry" [.menubar.allocation entrycget 0 -state] normal
    expect "allocate button" [.toolbar.alloc.run cget -state] normal
    expect "cancel button" [.toolbar.alloc.cancel cget -state] disabled

    step "Before any field: the plate with every fibre parked"
    # Before any field: the plate with every fibre parked.
    expect "instrument" [Instrument] Kestrel-Petrel
    expect "fibre lines before a field" [count fibreline] [NumPivots]
    expect "targets before a field" [count target] 0

    step "The sample field, opened as File > Open field opens it"
    # The sample field, opened as File > Open field opens it.
    set want [FileTargets $sample]
    expect "opening the sample" [::conf::OpenFile $sample] 1
    set config $::conf::config
    assert "no configuration after opening" {$config != 0}
    expect "target items" [count target] [dict get $want all]
    foreach kind {prog guide sky} {
        expect "$kind target items" [count $kind] [dict get $want $kind]
    }
    expect "targets beyond the field edge" [count outside] [dict get $want beyond]
    expect "fibre lines" [count fibreline] [NumPivots]
    expect "side panel target count" $::conf::info(prog) [dict get $want prog]
    expect "unsaved after opening" $::conf::dirty 0

    step "Hovering a guide star names it; hovering a fibre describes it"
    # Hovering a guide star names it; hovering a fibre describes it.
    hover [lindex [$c find withtag guide] 0]
    assert "hover text for a guide star: $::conf::info(pointer)" \
        {[string match "* — Guide star*Priority*RA *Dec *" $::conf::info(pointer)]}
    assert "no hover box" {[count tip] > 0}
    hover [lindex [$c find withtag f17] end]
    assert "hover text for fibre 17: $::conf::info(pointer)" \
        {[string match "Fibre 17 — * fibre\nParked*" $::conf::info(pointer)]}

    step "Zoom keeps every target and doubles distances; fit comes back"
    # Zoom keeps every target and doubles distances; fit comes back.
    set fit $::conf::mimic::zoom
    # The marker keeps its size on the screen; its centre moves.
    proc centre {item} {
        lassign [.mimic.c coords $item] x0 y0 x1 y1
        return [list [expr {($x0 + $x1) / 2.0}] [expr {($y0 + $y1) / 2.0}]]
    }
    set before [centre [lindex [$c find withtag guide] 0]]
    ::conf::mimic::ZoomBy 2.0
    expect "zoom doubled" [format %.3f [expr {$::conf::mimic::zoom / $fit}]] 2.000
    expect "targets after zooming" [count target] [dict get $want all]
    set after [centre [lindex [$c find withtag guide] 0]]
    set ratio [expr {[lindex $after 0] / [lindex $before 0]}]
    assert "target not moved by the zoom (ratio $ratio)" {abs($ratio - 2.0) < 0.05}
    ::conf::mimic::Fit
    expect "fit after zoom" [format %.4f $::conf::mimic::zoom] [format %.4f $fit]
    # The same from the keyboard.
    focus -force $c
    event generate $c <Key-plus>
    expect "zoom after +" [format %.3f [expr {$::conf::mimic::zoom / $fit}]] 1.500
    event generate $c <Key-0>
    expect "zoom after 0" [format %.4f $::conf::mimic::zoom] [format %.4f $fit]
    # A fitted plate follows the window's size.
    set geometry [wm geometry .]
    wm geometry . 1000x700
    update
    after 300
    update
    assert "plate not refitted to a smaller window" {$::conf::mimic::zoom < $fit}
    expect "refitted zoom" [format %.4f $::conf::mimic::zoom] \
        [format %.4f [::conf::mimic::FitZoom]]
    wm geometry . $geometry
    update
    after 300
    update

    step "The screenshot: the field with a hover box"
    # The screenshot: the field with a hover box.
    hover [lindex [$c find withtag guide] 3]
    screenshot $shot
    set n [colours $shot]
    assert "screenshot nearly blank: $n colours" {$n > 50}
    regexp {\+(-?\d+)$} [wm geometry .] -> top
    set region [list [expr {[winfo rootx $c] - [winfo rootx .]}] \
                    [expr {[winfo rooty $c] - max(0, $top)}] [winfo width $c] [winfo height $c]]
    set n [colours $shot $region]
    assert "plate area nearly blank: $n colours" {$n > 10}

    step "The meridian transit changes the configuration: unsaved work"
    # Reports reach the message pane with their flags.
    set line [expr {int([.msgs.text index end]) - 1}]
    WoeOut "Test report" -alarm -highlight
    set tags [.msgs.text tag names $line.12]
    assert "alarm report not tagged: $tags" {"alarm" in $tags && "highlight" in $tags}

    # The meridian transit changes the configuration: unsaved work.
    set date0 [::conf::FieldValue configMjd]
    ::conf::Meridian
    assert "meridian did not move the date" {[::conf::FieldValue configMjd] != $date0}
    expect "unsaved after meridian" $::conf::dirty 1
    assert "title does not mark unsaved work: [wm title .]" {[string match {\* *} [wm title .]]}

    step "Damaged files: an error is shown and the open field stays"
    # Damaged files: an error is shown and the open field stays.  Each
    # attempt first asks about the unsaved work, which is let go.
    set good [file join $tmp good.cask]
    expect "saving a copy" [::conf::SaveConfiguration $good] 1
    ::conf::Meridian
    set f [open $good rb]
    set data [read $f]
    close $f
    set cut [file join $tmp truncated.cask]
    set f [open $cut wb]
    puts -nonewline $f [string range $data 0 [expr {[string length $data] / 3}]]
    close $f
    set badField [file join $tmp broken.fld]
    set f [open $badField w]
    puts $f "LABEL broken\nUTDATE 2027 3 21\nEQUINOX J2000\nCENTRE 10 30 00 -30 00 00"
    puts $f "obj1 10 30 00.0 -30 00 00.0 P 1 16.0 1 fine"
    puts $f "obj2 10 3x 00.0 -30 zz 00.0 P 1 16.0 1 broken coordinates"
    close $f
    set garbage [file join $tmp garbage.fld]
    set f [open $garbage wb]
    puts -nonewline $f "\x00\x01\x02\x03garbage"
    close $f
    set mjd [::conf::FieldValue configMjd]
    foreach bad [list $cut $badField $garbage [file join $tmp missing.fld]] {
        # The work is still unsaved after each failure, so each asks.
        unset -nocomplain ::uitest::seen(.ask)
        answer .ask discard
        set shotScript {}
        if {$bad eq $cut} {
            set shotScript [list ::uitest::screenshot \
                                [file join [file dirname $shot] configure-error.png]]
        }
        unset -nocomplain ::uitest::seen(.error)
        answer .error ok $shotScript
        expect "opening [file tail $bad]" [::conf::OpenFile $bad] 0
        assert "no error shown for [file tail $bad]" {[info exists ::uitest::seen(.error)]}
        if {[info exists ::uitest::seen(.error)]} {
            assert "error for [file tail $bad] does not name it: $::uitest::seen(.error)" \
                {[string match "*[file tail $bad]*" $::uitest::seen(.error)]}
        }
        expect "configuration kept after [file tail $bad]" $::conf::config $config
        expect "targets kept after [file tail $bad]" [count target] [dict get $want all]
        expect "date kept after [file tail $bad]" [::conf::FieldValue configMjd] $mjd
        assert "no unsaved-work question before [file tail $bad]" \
            {[info exists ::uitest::seen(.ask)]}
    }
    expect "still unsaved after failed opens" $::conf::dirty 1
    if {[info exists ::uitest::seen(.error)]} {
        assert "missing-file error: $::uitest::seen(.error)" \
            {[string match "*cannot be read*" $::uitest::seen(.error)]}
    }

    step "The date dialog refuses impossible dates and says why"
    # The date dialog refuses impossible dates and says why.
    answer .datetime ok {
        set ::conf::dlg(date) 2027/13/01
        .datetime.buttons.ok invoke
        set ::uitest::complaint(month) [.datetime.error cget -text]
        set ::conf::dlg(date) 2027/02/29
        .datetime.buttons.ok invoke
        set ::uitest::complaint(day) [.datetime.error cget -text]
        set ::conf::dlg(date) 2027/04/02
        set ::conf::dlg(time) 25:00
        .datetime.buttons.ok invoke
        set ::uitest::complaint(time) [.datetime.error cget -text]
        # Nine hours before transit the field is too low for the model.
        set ::uitest::before [::conf::FieldValue configMjd]
        set ::conf::dlg(time) 03:15:00
        .datetime.buttons.ok invoke
        set ::uitest::complaint(low) [.datetime.error cget -text]
        set ::uitest::after [::conf::FieldValue configMjd]
        set ::conf::dlg(time) 11:45:00
    }
    ::conf::DateTimeDialog
    expect "month complaint" $::uitest::complaint(month) \
        "Month 13 does not exist: the month must be 1 to 12."
    expect "day complaint" $::uitest::complaint(day) \
        "Day 29 does not exist: February 2027 has 28 days."
    expect "time complaint" $::uitest::complaint(time) "Hours must be 0 to 23; 25 is too large."
    assert "complaint for a field too low: $::uitest::complaint(low)" \
        {[string match "*cannot be computed*zenith distance*" $::uitest::complaint(low)]}
    expect "date kept when the field is too low" $::uitest::after $::uitest::before
    set mjd [::conf::FieldValue configMjd]
    expect "date set" "[Mjd2date $mjd] [Mjd2time $mjd]" "2027/04/02 11:45:00"
    expect "side panel date" $::conf::info(ut) "2027/04/02  11:45:00"

    step "The weather dialog checks its ranges; nothing changes on a refusal"
    # The weather dialog checks its ranges; nothing changes on a refusal,
    # nor on OK without an edit.
    GetRefPars t0 p0 h0
    set mjd [::conf::FieldValue configMjd]
    ::conf::SaveConfiguration [file join $tmp weather.cask]
    answer .weather ok
    ::conf::WeatherDialog
    GetRefPars t1 p1 h1
    expect "weather after OK without an edit" [list $t1 $p1 $h1] [list $t0 $p0 $h0]
    expect "unsaved after OK without an edit" $::conf::dirty 0
    answer .weather cancel {
        set ::conf::dlg(humid) 150
        .weather.buttons.ok invoke
        set ::uitest::complaint(humid) [.weather.error cget -text]
    }
    ::conf::WeatherDialog
    expect "humidity complaint" $::uitest::complaint(humid) \
        "The relative humidity must lie between 0 and 100 %; 150 % is outside."
    GetRefPars t1 p1 h1
    expect "weather unchanged after a refusal" [list $t1 $p1 $h1] [list $t0 $p0 $h0]
    answer .weather ok { set ::conf::dlg(pres) 850 }
    ::conf::WeatherDialog
    GetRefPars t1 p1 h1
    expect "pressure set" $p1 850.00
    expect "unsaved after a weather change" $::conf::dirty 1

    step "Quitting with unsaved work asks first; Cancel keeps the program"
    # Quitting with unsaved work asks first; Cancel keeps the program.
    unset -nocomplain ::uitest::seen(.ask)
    answer .ask cancel
    ::conf::Quit
    assert "quit did not ask about unsaved work" {[info exists ::uitest::seen(.ask)]}
    if {[info exists ::uitest::seen(.ask)]} {
        assert "question does not say what is unsaved: $::uitest::seen(.ask)" \
            {[string match "*not been*saved*" $::uitest::seen(.ask)]}
    }

    step "Another plate: fibres are redrawn for it, targets stay"
    # Another plate: fibres are redrawn for it, targets stay.
    ::conf::SelectPlate 1
    expect "plate" [GetPlate] 1
    expect "fibre lines on plate 1" [count fibreline] [NumPivots]
    expect "targets on plate 1" [count target] [dict get $want all]
    ::conf::SelectPlate 0

    step "Saved, reopened: the same field, date and targets"
    # Saved, reopened: the same field, date and targets.
    set saved [file join $tmp saved.cask]
    expect "saving" [::conf::SaveConfiguration $saved] 1
    expect "clean after saving" $::conf::dirty 0
    expect "reopening the saved configuration" [::conf::OpenFile $saved] 1
    expect "targets after reopening" [count target] [dict get $want all]
    set mjd [::conf::FieldValue configMjd]
    expect "date after reopening" "[Mjd2date $mjd] [Mjd2time $mjd]" "2027/04/02 11:45:00"
    assert "saved file not in the recent-files menu" \
        {[string match "*saved.cask*" [.menubar.file.recent entrycget 0 -label]]}

    step "A configuration with its per-fibre part: drawn from it, checked on opening"
    MakeAllocated $::conf::config [PivotsId]
    ::conf::Refresh
    expect "fibres drawn from the configuration" [::conf::FibreSource] $::conf::config
    expect "fibre lines of the configuration" [count fibreline] [NumPivots]
    set withFibres [file join $tmp fibres.cask]
    expect "saving with fibres" [::conf::SaveConfiguration $withFibres] 1
    foreach {kind name lines} {all fibres.lis 0 skycat fibres.cat 0 dss fibres.dss 1} {
        expect "exporting $kind" [::conf::ExportListing $kind [file join $tmp $name]] 1
        set f [open [file join $tmp $name]]
        set text [read $f]
        close $f
        if {$lines} { expect "fibres in the $kind list" [llength [split [string trim $text] \n]] [NumPivots] }
    }
    assert "export menu" {[.menubar.file.export index end] == 14}
    ::conf::SelectPlate 1
    set last [.msgs.text get "end - 2 lines" "end - 1 lines"]
    assert "no plate warning: $last" {[string match "*for plate 0*" $last]}
    assert "plate warning not highlighted" \
        {"highlight" in [.msgs.text tag names "end - 2 lines + 12 chars"]}
    ::conf::SelectPlate 0
    ::conf::SaveConfiguration
    # Another instrument closes it; opening it there is refused.
    expect "other instrument" [::conf::SelectInstrument Kestrel 0] 1
    expect "configuration closed with the instrument change" $::conf::config 0
    unset -nocomplain ::uitest::seen(.error)
    answer .error ok
    expect "opening on another instrument" [::conf::OpenFile $withFibres] 0
    assert "refusal does not name the instrument: [array get ::uitest::seen]" \
        {[info exists ::uitest::seen(.error)]
         && [string match "*for \"Kestrel-Petrel\"*" $::uitest::seen(.error)]}
    expect "nothing open after the refusal" $::conf::config 0
    expect "targets after the refusal" [count target] 0
    ::conf::SelectInstrument Kestrel-Petrel 0
    expect "reopening with fibres" [::conf::OpenFile $withFibres] 1
    expect "fibres drawn from the reopened configuration" [::conf::FibreSource] $::conf::config

    step "Sky positions: a click on the plate, the grid, CBS pairs, removing sky allocations"
    set targets [count target]
    set c $::conf::mimic::c
    .menubar.allocation invoke "Add sky position (click on the plate)"
    event generate $c <ButtonPress-1> -x [expr {[winfo width $c] / 2}] -y [expr {[winfo height $c] / 2}]
    event generate $c <ButtonRelease-1> -x [expr {[winfo width $c] / 2}] -y [expr {[winfo height $c] / 2}]
    update
    expect "a sky position drawn where the plate was clicked" [count target] [expr {$targets + 1}]
    assert "plate still armed after the click" {"ConfSkyClick" ni [bindtags $c]}
    .menubar.allocation invoke "Lay sky grid"
    update
    expect "the sky grid drawn" [count target] [expr {$targets + 162}]
    set types [cask::CaskFindByPath $::conf::config unallocObject.type]
    set nP [llength [lsearch -all -exact [cask::CaskGet $types] P]]
    cask::CaskFreeId $types
    answer .cbspairs ok {set ::conf::dlg(cbsRa) 30; set ::conf::dlg(cbsDec) 0}
    .menubar.allocation invoke "Make CBS pairs…"
    update
    expect "CBS pairs drawn, one per target of type P" [count target] [expr {$targets + 162 + $nP}]
    .menubar.allocation invoke "Remove all sky allocations"
    set last [.msgs.text get "end - 2 lines" "end - 1 lines"]
    assert "no message after removing sky: $last" \
        {[string match "*No Allocated Sky Fibres were found*" $last]}
    ::conf::SaveConfiguration

    step "A fibre's target named with a brace and a backslash is drawn; opening is all or nothing"
    set n [cask::CaskFindByPath $::conf::config objects.name]
    set t [cask::CaskFindByPath $::conf::config objects.type]
    cask::CaskPut $t P
    cask::CaskPut $n [split "\{abcd\\" ""]
    cask::CaskFreeId $n
    cask::CaskFreeId $t
    expect "drawing with a brace in a name" [catch ::conf::Refresh message] 0
    set braces [file join $tmp braces.cask]
    expect "saving with a brace in a name" [::conf::SaveConfiguration $braces] 1
    expect "opening with a brace in a name" [::conf::OpenFile $braces] 1
    expect "fibre lines with a brace in a name" [count fibreline] [NumPivots]
    # A drawing that fails leaves the open configuration open and drawn.
    set before [list $::conf::config $::conf::configFile [count target]]
    rename ::conf::mimic::Redraw ::uitest::RealRedraw
    proc ::conf::mimic::Redraw {} { error "drawing failed" }
    answer .error ok
    set code [catch {::conf::OpenFile $withFibres} result]
    rename ::conf::mimic::Redraw {}
    rename ::uitest::RealRedraw ::conf::mimic::Redraw
    expect "failed drawing refuses the open" [list $code $result] {0 0}
    ::conf::Refresh
    expect "the open configuration stays" [list $::conf::config $::conf::configFile [count target]] $before

    step "The guide probe on a guide star: drawn, its shadowed targets marked, then removed"
    answer .condorprobe ok {set ::conf::dlg(probeStar) 1; set ::conf::dlg(probePivot) 2}
    .menubar.allocation invoke "Place guide probe…"
    update
    checkProbe
    .menubar.allocation invoke "Remove guide probe"
    update
    expect "probe removed" [list [count probe] [count shaddowed]] {0 0}
    set left 0
    foreach t [values unallocObject.type] {
        scan $t %c code
        if {$code > 127} { incr left }
    }
    expect "every target enabled again" $left 0
    answer .lantern ok {set ::conf::dlg(lanternUse) 1; set ::conf::dlg(lanternAngle) 30}
    .menubar.allocation invoke "Lantern settings…"
    GetLanternData u a sc o
    expect "Lantern settings stored" [list $u $a $sc $o] {1 30 1:1 -90}
    SetLanternData 0 0 1:1 -90
    expect "saving after the probe" [::conf::SaveConfiguration [file join $tmp probe.cask]] 1

    step "Automatic allocation with sky fibres requested, then a table imported"
    expect "opening the sample again" [::conf::OpenFile $sample] 1
    answer .skyfibres ok {set ::conf::alloc::skyOn(1) 1; set ::conf::alloc::skyCount(1) 5}
    .menubar.allocation invoke "Sky fibres per fibre type…"
    expect "sky request kept" [::conf::alloc::Requested 1] 5
    assert "sky request not in the fibre statistics: $::conf::info(fibreStats)" \
        {[string match "*5 requested for sky*" $::conf::info(fibreStats)]}
    .toolbar.alloc.run invoke
    update
    set allocated [allocation]
    assert "few fibres allocated: [llength $allocated]" {[llength $allocated] > 200}
    assert "fibre statistics after the run: $::conf::info(fibreStats)" \
        {[regexp {: \d+ fibres, ([1-9]\d*) on objects} $::conf::info(fibreStats)]}
    expect "controls back after the run" [list [.toolbar.alloc.run cget -state] \
        [.toolbar.alloc.cancel cget -state]] {normal disabled}
    expect "selection unchanged by the run" [GetParameter {Target selection}] \
        {iterative target allocation}
    set table [file join $tmp three.imp]
    set f [open $table w]
    foreach a [lrange $allocated 0 2] { puts $f [join $a " "] }
    close $f
    expect "unsaved after the run" $::conf::dirty 1
    answer .ask discard
    expect "opening the sample for the import" [::conf::OpenFile $sample] 1
    unset -nocomplain ::uitest::seen(.ask)
    answer .ask ok
    ::conf::alloc::ImportTable $table
    assert "import summary: [array get ::uitest::seen .ask]" \
        {[string match "*Imported 3 allocations from 3 lines*" $::uitest::seen(.ask)]}
    set got [allocation]
    expect "imported fibres" $got [lrange $allocated 0 2]
    expect "selection put back after the import" [GetParameter {Target selection}] \
        {iterative target allocation}
    expect "saving the import" [::conf::SaveConfiguration [file join $tmp imported.cask]] 1

    step "A target table opened as File > Import catalogue opens it, its details asked for"
    set table [file join $tmp targets.csv]
    set f [open $table w]
    puts $f "name,ra,dec,type,priority,magnitude\nt1,157.5,-30,program,5,17\nt2,157.6,-30.1,guide,,\nt3,157.4,-29.9,sky,,"
    close $f
    answer .catalogue import {
        set ::conf::catalogue::entry(centre) "10:30:00 -30:00:00"
        set ::conf::catalogue::entry(date) 2027-03-21
        set ::conf::catalogue::entry(label) "A table"
    }
    expect "details given" [::conf::catalogue::Details $table] 1
    expect "table opened" [::conf::OpenFile $table ::conf::catalogue::Read] 1
    expect "opened as a table" $::conf::configKind TABLE
    expect "its label" [string trim [::conf::FieldValue label]] "A table"
    expect "its targets" [lmap n {unallocObj unallocGui unallocSky} {::conf::FieldValue $n}] {1 1 1}
    set f [open $table w]
    puts $f "name,ra,dec\nt1,157.5,nan"
    close $f
    unset -nocomplain ::uitest::seen(.error)
    answer .error ok
    expect "a bad table refused" [::conf::OpenFile $table ::conf::catalogue::Read] 0
    assert "the refusal names row and column: [array get ::uitest::seen .error]" \
        {[string match {*row 1 (line 2), column "dec": "nan" is not a finite number*} $::uitest::seen(.error)]}
    expect "the table opened before stays" [string trim [::conf::FieldValue label]] "A table"

    variable failures
    if {[llength $failures]} {
        foreach f $failures { puts stderr "ui test: $f" }
        exit 1
    }
    step "Nothing unsaved now: quitting must not ask"
    # Nothing unsaved now: quitting must not ask.
    forbid .ask
    ::conf::Quit
    fail "quit returned"
}

after 500 {
    if {[catch ::uitest::Run message]} {
        ::uitest::fail "$message\n$::errorInfo"
    }
}
after 100000 {::uitest::fail "timed out in step: $::uitest::step"}
