# mainwindow.tcl -- the main window: menus, tool bar, the plate mimic with
# its side panel of field details, the message pane fed by MsgOut and
# WoeOut, the status line, the keyboard shortcuts and the remembered
# preferences (recent files, instrument and plate).
#
# Widget paths other files and the interface test rely on:
#   .menubar            menu bar (.menubar.file, .instrument, .observation,
#                       .view, .allocation, .help)
#   .toolbar            tool bar; .toolbar.alloc holds the allocation controls
#   .mimic.c            the plate canvas (mimic.tcl draws it)
#   .work.side          side panel of field details and the legend
#   .msgs.text          message pane
#   .status             status line (.status.text, .status.pos, .status.zoom)

namespace eval ::conf {
    variable statusText "Ready"
    variable pointerText ""
    variable zoomText ""
    variable info              ;# array of side-panel texts
    variable recent {}         ;# recently opened files, newest first
    variable prefsFile [file join [expr {[info exists ::env(HOME)] ? $::env(HOME) : "."}] \
                            .configure-ui]
    variable maxRecent 8
}

# ---------------------------------------------------------------------------
# Look: fonts and the widget theme.

proc ::conf::SetupStyle {} {
    catch {ttk::style theme use clam}
    set family [font actual TkDefaultFont -family]
    foreach f {DejaVu\ Sans Noto\ Sans Liberation\ Sans} {
        if {$f in [font families]} { set family $f; break }
    }
    font configure TkDefaultFont -family $family -size 10
    font configure TkTextFont -family $family -size 10
    font configure TkMenuFont -family $family -size 10
    font configure TkHeadingFont -family $family -size 10 -weight bold
    font create ConfBoldFont -family $family -size 10 -weight bold
    font create ConfSmallFont -family $family -size 9
    font create ConfTitleFont -family $family -size 14 -weight bold
    font create ConfIconFont -family $family -size 17 -weight bold
    font create ConfTipFont -family $family -size 9
    set bg #eceae4
    ttk::style configure . -background $bg -font TkDefaultFont
    ttk::style configure TLabelframe -background $bg -padding {8 2 8 4}
    ttk::style configure TLabelframe.Label -background $bg -foreground #2c4a6e \
        -font ConfBoldFont
    ttk::style configure Toolbutton -padding {8 3}
    ttk::style configure Key.TLabel -foreground #5a5a5a
    ttk::style configure Value.TLabel -foreground #1a1a1a
    ttk::style configure Status.TLabel -padding {6 2}
    option add *Menu.activeBackground #2c4a6e
    option add *Menu.activeForeground white
    option add *Menu.background #f7f6f2
    option add *Menu.relief flat
    option add *tearOff 0
    . configure -background $bg
}

# ---------------------------------------------------------------------------
# Keyboard shortcuts: one table for the bindings, the menu accelerators and
# the help window.  Each row: keys shown, events, command, description.

proc ::conf::Shortcuts {} {
    return {
        {Ctrl+O}        {<Control-o>}               ::conf::OpenFieldDialog        "Open a field file"
        {Ctrl+Shift+O}  {<Control-O>}               ::conf::OpenConfigurationDialog "Open a saved configuration"
        {Ctrl+S}        {<Control-s>}               ::conf::SaveConfiguration      "Save the configuration"
        {Ctrl+Shift+S}  {<Control-S>}               ::conf::SaveConfigurationAs    "Save the configuration under a new name"
        {Ctrl+Q}        {<Control-q>}               ::conf::Quit                   "Quit (asks first when there is unsaved work)"
        {Ctrl+T}        {<Control-t>}               ::conf::DateTimeDialog         "Date and time of the observation"
        {Ctrl+M}        {<Control-m>}               ::conf::Meridian               "Observe the field at meridian transit"
        {Ctrl+R, F5}    {<Control-r> <F5>}          ::conf::RecomputePositions     "Recompute the plate positions"
        {+  -}          {<plus> <equal> <KP_Add> <minus> <KP_Subtract>} {}         "Zoom in, zoom out (or the mouse wheel)"
        {0, Home}       {<Key-0> <Home> <KP_0>}     ::conf::mimic::Fit             "Fit the plate to the window"
        {Arrow keys}    {}                          {}                             "Pan (or drag with the mouse)"
        {Ctrl+L}        {<Control-l>}               ::conf::ClearMessages          "Clear the message pane"
        {F1}            {<F1>}                      ::conf::ShortcutsDialog        "This list of shortcuts"
    }
}

proc ::conf::ShortcutTable {} {
    set table {}
    foreach {keys events command text} [Shortcuts] {
        lappend table $keys $text
    }
    return $table
}

proc ::conf::BindShortcuts {} {
    foreach {keys events command text} [Shortcuts] {
        if {$command eq ""} { continue }
        foreach e $events {
            bind . $e "[list ::conf::Shortcut $command]; break"
        }
    }
    foreach e {<plus> <equal> <KP_Add>} { bind . $e {::conf::mimic::ZoomBy 1.5; break} }
    foreach e {<minus> <KP_Subtract>}   { bind . $e {::conf::mimic::ZoomBy [expr {1/1.5}]; break} }
    bind . <Left>  {::conf::mimic::Pan -1 0; break}
    bind . <Right> {::conf::mimic::Pan 1 0; break}
    bind . <Up>    {::conf::mimic::Pan 0 -1; break}
    bind . <Down>  {::conf::mimic::Pan 0 1; break}
}

# A shortcut does nothing while a dialog holds the pointer grab.
proc ::conf::Shortcut {command} {
    if {[grab current] ne "" && [grab current] ne "."} { return }
    $command
}

# The accelerator text of a command, from the shortcut table.
proc ::conf::Accel {command} {
    foreach {keys events cmd text} [Shortcuts] {
        if {$cmd eq $command} { return [lindex [split $keys ,] 0] }
    }
    return ""
}

# ---------------------------------------------------------------------------
# Menus.

# A menu entry for a command, with its shortcut (if any) shown beside it.
proc ::conf::MenuCommand {menu label command} {
    $menu add command -label $label -command $command -accelerator [Accel $command]
}

proc ::conf::BuildMenus {} {
    menu .menubar
    . configure -menu .menubar

    set m [menu .menubar.file]
    .menubar add cascade -label File -menu $m -underline 0
    MenuCommand $m "Open field file…" ::conf::OpenFieldDialog
    MenuCommand $m "Open configuration…" ::conf::OpenConfigurationDialog
    $m add command -label "Import catalogue…" -command ::conf::catalogue::Dialog
    $m add command -label "Import allocation table…" -command ::conf::alloc::ImportTable
    $m add command -label "Open parameter file (PAF)…" -command ::conf::paf::Open
    $m add command -label "Compare with a saved configuration…" -command ::conf::diff::Dialog
    $m add cascade -label "Recent files" -menu [menu $m.recent]
    $m add separator
    MenuCommand $m "Save configuration" ::conf::SaveConfiguration
    MenuCommand $m "Save configuration as…" ::conf::SaveConfigurationAs
    $m add cascade -label Export -menu [menu $m.export]
    $m.export add command -label "Listing of allocations and free targets…" \
        -command {::conf::ExportListing all}
    $m.export add command -label "Listing of allocations…" -command {::conf::ExportListing alloc}
    $m.export add command -label "Free targets as a field file…" \
        -command {::conf::ExportListing obj}
    $m.export add separator
    $m.export add command -label "Catalogue for the image display…" \
        -command {::conf::ExportListing skycat}
    $m.export add command -label "Sky survey positions of every fibre…" \
        -command {::conf::ExportListing dss}
    $m.export add command -label "Sky survey positions of the sky fibres…" \
        -command {::conf::ExportListing dsssky}
    $m.export add separator
    $m.export add command -label "Plate view as PDF…" -command {::conf::export::PlateView pdf}
    $m.export add command -label "Plate view as PNG…" -command {::conf::export::PlateView png}
    $m.export add command -label "DS9 regions…" -command {::conf::overlay::Export ds9}
    $m.export add command -label "Allocation table (CSV)…" -command {::conf::overlay::Export table}
    $m.export add command -label "Allocation table (FITS)…" -command {::conf::overlay::Export fits}
    $m.export add separator
    $m.export add command -label "Parameter file (PAF)…" -command ::conf::paf::Export
    $m add separator
    MenuCommand $m Quit ::conf::Quit

    set m [menu .menubar.instrument]
    .menubar add cascade -label Instrument -menu $m -underline 0
    foreach name [Instruments] {
        $m add radiobutton -label $name -value $name -variable ::conf::instChoice \
            -command [list ::conf::SelectInstrument $name]
    }
    $m add separator
    $m add cascade -label "Field plate" -menu [menu $m.plate]
    $m add cascade -label "Fibre combination" -menu [menu $m.combo]

    set m [menu .menubar.observation]
    .menubar add cascade -label Observation -menu $m -underline 0
    MenuCommand $m "Date and time…" ::conf::DateTimeDialog
    MenuCommand $m "Meridian transit" ::conf::Meridian
    $m add separator
    $m add command -label "Weather…" -command ::conf::WeatherDialog
    $m add command -label "Wavelengths…" -command ::conf::WavelengthDialog
    $m add cascade -label "Wavelength combination" -menu [menu $m.wcombo]
    $m add command -label "Telescope model parameters…" -command ::conf::TelescopeModelDialog
    $m add separator
    MenuCommand $m "Recompute plate positions" ::conf::RecomputePositions

    set m [menu .menubar.view]
    .menubar add cascade -label View -menu $m -underline 0
    $m add command -label "Zoom in" -accelerator + -command {::conf::mimic::ZoomBy 1.5}
    $m add command -label "Zoom out" -accelerator - -command {::conf::mimic::ZoomBy [expr {1/1.5}]}
    $m add command -label "Fit to window" -accelerator 0 -command ::conf::mimic::Fit
    $m add separator
    $m add checkbutton -label "Show fibres" -variable ::conf::mimic::showFibres \
        -command ::conf::mimic::Redraw
    $m add checkbutton -label "Show targets beyond the field" \
        -variable ::conf::mimic::showOutside -command ::conf::mimic::Redraw
    $m add checkbutton -label "Grey scale" -variable ::conf::grey -command ::conf::SetGreyScale
    $m add separator
    MenuCommand $m "Clear messages" ::conf::ClearMessages

    # The allocation controls (SetAllocationState switches them).
    set m [menu .menubar.allocation]
    .menubar add cascade -label Allocation -menu $m -underline 0
    $m add command -label "Allocate fibres automatically" -command ::conf::alloc::Allocate
    $m add command -label "Cancel allocation" -state disabled -command {set ::conf::cancel 1}
    $m add separator
    $m add command -label "Allocate fibre to target…" -command {::conf::manual::Arm alloc}
    $m add command -label "Deallocate fibre…" -command {::conf::manual::Arm dealloc}
    $m add separator
    $m add command -label "Check configuration" -command ::conf::check::Run
    $m add command -label "Allocation parameters…" -command ::conf::params::Dialog
    $m add command -label "Validity window…" -command ::conf::validity::Show
    $m add separator
    $m add command -label "Sky fibres per fibre type…" -command ::conf::alloc::SkyDialog
    $m add command -label "Add sky position (click on the plate)" -command ::conf::sky::Arm
    $m add command -label "Lay sky grid" -command ::conf::sky::Grid
    $m add command -label "Make CBS pairs…" -command ::conf::sky::CbsPairsDialog
    $m add command -label "Remove all sky allocations" -command ::conf::sky::RemoveAll
    $m add separator
    $m add command -label "Place guide probe…" -command ::conf::condor::ProbeDialog
    $m add command -label "Remove guide probe" -command ::conf::condor::Remove
    $m add command -label "Lantern settings…" -command ::conf::condor::LanternDialog

    set m [menu .menubar.help]
    .menubar add cascade -label Help -menu $m -underline 0
    MenuCommand $m "Keyboard shortcuts" ::conf::ShortcutsDialog
    $m add command -label "About Configure" -command ::conf::AboutDialog
}

proc ::conf::UpdateRecentMenu {} {
    variable recent
    set m .menubar.file.recent
    $m delete 0 end
    if {[llength $recent] == 0} {
        $m add command -label "(none)" -state disabled
        return
    }
    set n 1
    foreach f $recent {
        $m add command -label "$n  [file tail $f]   ([file dirname $f])" \
            -command [list ::conf::OpenFile $f] -underline 0
        incr n
    }
}

proc ::conf::AddRecent {file} {
    variable recent
    variable maxRecent
    set file [file normalize $file]
    set recent [linsert [lsearch -all -inline -not -exact $recent $file] 0 $file]
    set recent [lrange $recent 0 [expr {$maxRecent - 1}]]
    UpdateRecentMenu
    SavePrefs
}

# The plate and fibre-combination menus follow the selected instrument.
proc ::conf::UpdateInstrumentMenus {} {
    variable instChoice
    set m .menubar.instrument.plate
    $m delete 0 end
    set first [FirstPlate [Instrument]]
    for {set i 0} {$i < [NumFields]} {incr i} {
        set p [expr {$i + $first}]
        $m add radiobutton -label "Plate $p" -value $p -variable ::conf::plateChoice \
            -command [list ::conf::SelectPlate $p]
    }
    set m .menubar.instrument.combo
    $m delete 0 end
    set i 0
    foreach name [FibreCombos] {
        $m add radiobutton -label $name -value $i -variable ::conf::combo \
            -command ::conf::SelectFibreCombo
        incr i
    }
    UpdateWavelengthComboMenu
}

proc ::conf::UpdateWavelengthComboMenu {} {
    set m .menubar.observation.wcombo
    $m delete 0 end
    set i 0
    foreach name [WavelengthCombos] {
        $m add radiobutton -label [string trim $name] -value $i -variable ::conf::waveCombo \
            -command ::conf::SelectWavelengthCombo
        incr i
    }
}

# ---------------------------------------------------------------------------
# Tool bar, with the allocation area at its right end.

proc ::conf::BuildToolbar {} {
    ttk::frame .toolbar -padding {4 3}
    set t .toolbar
    ttk::button $t.open -text "Open field…" -style Toolbutton -command ::conf::OpenFieldDialog
    ttk::button $t.save -text "Save" -style Toolbutton -command ::conf::SaveConfiguration
    ttk::separator $t.s1 -orient vertical
    ttk::button $t.time -text "Date & time…" -style Toolbutton -command ::conf::DateTimeDialog
    ttk::button $t.meridian -text "Meridian" -style Toolbutton -command ::conf::Meridian
    ttk::separator $t.s2 -orient vertical
    ttk::button $t.zin -text "Zoom +" -style Toolbutton -command {::conf::mimic::ZoomBy 1.5}
    ttk::button $t.zout -text "Zoom −" -style Toolbutton \
        -command {::conf::mimic::ZoomBy [expr {1/1.5}]}
    ttk::button $t.fit -text "Fit" -style Toolbutton -command ::conf::mimic::Fit
    pack $t.open $t.save -side left
    pack $t.s1 -side left -fill y -padx 6
    pack $t.time $t.meridian -side left
    pack $t.s2 -side left -fill y -padx 6
    pack $t.zin $t.zout $t.fit -side left

    # Allocation: run, progress with cancel, manual allocate and
    # deallocate, check (SetAllocationState switches them).
    set a [ttk::frame $t.alloc]
    ttk::button $a.run -text "Allocate" -style Toolbutton -command ::conf::alloc::Allocate
    ttk::progressbar $a.progress -length 110 -mode determinate -maximum 100 \
        -variable ::conf::progress
    ttk::button $a.cancel -text "Cancel" -style Toolbutton -state disabled \
        -command {set ::conf::cancel 1}
    ttk::button $a.alloc -text "Allocate fibre" -style Toolbutton \
        -command {::conf::manual::Arm alloc}
    ttk::button $a.dealloc -text "Deallocate" -style Toolbutton \
        -command {::conf::manual::Arm dealloc}
    ttk::button $a.check -text "Check" -style Toolbutton -command ::conf::check::Run
    pack $a.run $a.progress $a.cancel $a.alloc $a.dealloc $a.check -side left -padx 1
    pack $a -side right
    ttk::separator $t.s3 -orient vertical
    pack $t.s3 -side right -fill y -padx 6
}

# Enables or disables every allocation control of the menu and the tool
# bar at once ("normal" or "disabled"); the Cancel button follows a running
# allocation on its own.
proc ::conf::SetAllocationState {state} {
    foreach i {0 3 4 6 7} { .menubar.allocation entryconfigure $i -state $state }
    foreach b {run alloc dealloc check} { .toolbar.alloc.$b configure -state $state }
}

# Allocation progress: shown in the tool bar and the status line.
proc ::conf::Progress {text percent} {
    variable progress
    variable statusText
    set progress [expr {max(0, min(100, $percent))}]
    set statusText [format "%s (%d%%)" $text [expr {int($percent)}]]
}

# ---------------------------------------------------------------------------
# Side panel: what the field is, when it is observed, the instrument, the
# targets, the object under the pointer and a legend of the drawing.

proc ::conf::BuildSidePanel {parent} {
    set s [ttk::frame $parent.side -padding {6 4 6 4} -width 310]
    set rows {
        field       Field       {label Label file File centre Centre}
        observation Observation {ut UT ha "Hour angle" zd "Zenith dist." weather Weather
                                 wave Wavelength}
        instrument  Instrument  {inst Instrument tel Telescope plate Plate fibres Fibres}
        targets     Targets     {prog Program guide Guide sky Sky onplate "On the plate"
                                 beyond "Beyond edge"}
    }
    foreach {key title items} $rows {
        set f [ttk::labelframe $s.$key -text $title]
        set r 0
        foreach {k label} $items {
            ttk::label $f.k$k -text $label -style Key.TLabel
            ttk::label $f.v$k -textvariable ::conf::info($k) -style Value.TLabel \
                -wraplength 200
            grid $f.k$k $f.v$k -row $r -sticky nw -pady 0
            grid configure $f.k$k -padx {0 8}
            set ::conf::info($k) "–"
            incr r
        }
        grid columnconfigure $f 1 -weight 1
        pack $f -fill x -pady {0 4}
    }
    # The fibres by type (the program's fibre statistics) and the sky fibres
    # requested for each.
    set f [ttk::labelframe $s.fibrestats -text Fibres]
    ttk::label $f.text -textvariable ::conf::info(fibreStats) -justify left -wraplength 280 \
        -font ConfSmallFont
    ttk::button $f.sky -text "Sky fibres…" -command ::conf::alloc::SkyDialog
    pack $f.text -fill x
    pack $f.sky -anchor e
    set ::conf::info(fibreStats) "–"
    pack $f -fill x -pady {0 4}
    set f [ttk::labelframe $s.pointer -text "Under the pointer"]
    ttk::label $f.text -textvariable ::conf::info(pointer) -justify left -wraplength 260 \
        -font ConfSmallFont
    pack $f.text -fill x
    set ::conf::info(pointer) "Hover over a target or a fibre."
    pack $f -fill x -pady {0 4}
    set f [ttk::labelframe $s.legend -text Legend]
    canvas $f.c -height 10 -width 260 -highlightthickness 0 \
        -background [ttk::style lookup TFrame -background]
    pack $f.c -fill x
    set ::conf::legendCanvas $f.c
    pack $f -fill x
    return $s
}

# ---------------------------------------------------------------------------
# Message pane.

proc ::conf::BuildMessages {parent} {
    set m [ttk::frame $parent.msgs]
    text $m.text -height 6 -width 90 -state disabled -wrap word \
        -yscrollcommand [list $m.sb set] -font TkDefaultFont -relief flat \
        -background #fbfaf7 -borderwidth 0 -padx 6 -pady 4 -highlightthickness 0
    ttk::scrollbar $m.sb -command [list $m.text yview]
    $m.text tag configure time -foreground #8a8a8a
    $m.text tag configure info -foreground #202020
    $m.text tag configure error -foreground #b3261e
    $m.text tag configure highlight -background #fff1a8
    $m.text tag configure alarm -foreground white -background #b3261e
    pack $m.sb -side right -fill y
    pack $m.text -side left -fill both -expand 1
    return $m
}

# Adds one entry to the message pane: the time of day, then the text with
# its tags (info, error, alarm, highlight).
proc ::conf::ShowMessage {text tags} {
    if {![winfo exists .msgs.text]} {
        puts stderr $text
        return
    }
    set t .msgs.text
    $t configure -state normal
    $t insert end "[clock format [clock seconds] -format %H:%M:%S]  " time "$text\n" $tags
    $t see end
    $t configure -state disabled
}

proc ::conf::ClearMessages {} {
    .msgs.text configure -state normal
    .msgs.text delete 1.0 end
    .msgs.text configure -state disabled
}

# ---------------------------------------------------------------------------
# Status line.

proc ::conf::BuildStatus {} {
    ttk::frame .status -padding {2 1}
    ttk::label .status.text -textvariable ::conf::statusText -style Status.TLabel -anchor w
    ttk::separator .status.s1 -orient vertical
    ttk::label .status.pos -textvariable ::conf::pointerText -style Status.TLabel -width 58 \
        -anchor w
    ttk::separator .status.s2 -orient vertical
    ttk::label .status.zoom -textvariable ::conf::zoomText -style Status.TLabel -width 11 \
        -anchor e
    pack .status.zoom -side right
    pack .status.s2 -side right -fill y
    pack .status.pos -side right
    pack .status.s1 -side right -fill y
    pack .status.text -side left -fill x -expand 1
}

# ---------------------------------------------------------------------------
# The main window.

proc ::conf::BuildMainWindow {} {
    SetupStyle
    wm title . "Configure"
    wm minsize . 900 600
    wm protocol . WM_DELETE_WINDOW ::conf::Quit
    BuildMenus
    BuildToolbar
    BuildStatus
    # The side panel takes the full height at the right; the plate and the
    # message pane share the rest, divided by a movable sash.
    ttk::frame .work
    BuildSidePanel .work
    ttk::panedwindow .body -orient vertical
    ttk::frame .mimic -relief sunken -borderwidth 1
    ::conf::mimic::Build .mimic
    BuildMessages .
    .body add .mimic -weight 6
    .body add .msgs -weight 1
    pack .toolbar -side top -fill x
    ttk::separator .topline
    pack .topline -side top -fill x
    pack .status -side bottom -fill x
    pack .work.side -side right -fill y
    pack propagate .work.side 0
    pack .body -in .work -side left -fill both -expand 1
    pack .work -side top -fill both -expand 1
    BindShortcuts
    UpdateRecentMenu
    SetAllocationState normal
}

# The window title: what is open, for which instrument and plate, and a
# mark when there is unsaved work.
proc ::conf::UpdateTitle {} {
    variable configFile
    variable dirty
    set what "no field"
    if {$::conf::config != 0} { set what [file tail $configFile] }
    set mark [expr {$dirty ? "* " : ""}]
    set inst ""
    catch {set inst " — [Instrument], plate [GetPlate]"}
    wm title . "$mark$what$inst — Configure"
}

# ---------------------------------------------------------------------------
# Preferences: recent files, instrument and plate.  The file holds a Tcl
# dictionary; it is read as data, never evaluated.

proc ::conf::LoadPrefs {} {
    variable prefsFile
    variable recent
    set prefs {}
    if {[file readable $prefsFile] && ![catch {open $prefsFile r} f]} {
        set data [read $f 65536]
        close $f
        if {[string is list $data] && [llength $data] % 2 == 0} { set prefs $data }
    }
    if {[dict exists $prefs recent]} {
        foreach r [dict get $prefs recent] {
            if {[file exists $r]} { lappend recent $r }
        }
    }
    return $prefs
}

proc ::conf::SavePrefs {} {
    variable prefsFile
    variable recent
    set prefs [dict create recent $recent]
    catch {dict set prefs instrument [Instrument]}
    catch {dict set prefs plate [GetPlate]}
    catch {
        set f [open $prefsFile.new w]
        puts $f $prefs
        close $f
        file rename -force $prefsFile.new $prefsFile
    }
}

# ---------------------------------------------------------------------------
# Start-up: the window, the instrument (from the command line, else the one
# used last, else the program's default), then a file from the command line.

proc ::conf::Start {argList} {
    set prefs [LoadPrefs]
    set inst ""
    set plate 0
    if {[dict exists $prefs instrument]} { set inst [dict get $prefs instrument] }
    if {[dict exists $prefs plate]} { set plate [dict get $prefs plate] }
    set files {}
    for {set i 0} {$i < [llength $argList]} {incr i} {
        set a [lindex $argList $i]
        switch -glob -- $a {
            -inst* { set inst [lindex $argList [incr i]]; set plate 0 }
            -plate { set plate [lindex $argList [incr i]] }
            -*     { }
            default { lappend files $a }
        }
    }
    BuildMainWindow
    MsgOut [ConfigVerDate]
    # A generous window that still fits the screen.
    set w [expr {min(1440, [winfo screenwidth .] - 40)}]
    set h [expr {min(960, [winfo screenheight .] - 60)}]
    wm geometry . ${w}x${h}
    update idletasks
    if {![SelectInstrument $inst $plate] && ![SelectInstrument "" 0]} {
        ErrorBox "No instrument" "No instrument could be selected; see the messages."
    }
    update
    ::conf::mimic::Fit
    focus .mimic.c
    foreach f $files { OpenFile $f }
}
