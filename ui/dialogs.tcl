# dialogs.tcl -- modal dialogs of the interface: a small dialog frame, the
# question and error boxes, and the observation dialogs (date and time,
# weather, wavelengths, telescope model parameters), each of which checks
# what was typed and says what is wrong before anything is changed.
#
# A dialog is a toplevel W with the children W.body (the fields), W.error
# (the complaint line) and W.buttons.KEY (one button per choice).  The
# dialog waits in a nested event loop until a choice is made; the choice's
# key is returned ("cancel" for Escape and the window manager's close).

namespace eval ::conf {
    variable dlgResult         ;# array: dialog -> key of the chosen button
}

proc ::conf::DialogCreate {w title} {
    destroy $w
    toplevel $w -class ConfDialog
    wm withdraw $w
    wm title $w $title
    wm transient $w .
    wm resizable $w 0 0
    ttk::frame $w.body -padding {14 12 14 4}
    ttk::label $w.error -foreground #a40000 -wraplength 420 -justify left \
        -padding {14 2 14 2}
    ttk::frame $w.buttons -padding {14 6 14 12}
    pack $w.body -side top -fill both -expand 1
    pack $w.buttons -side bottom -fill x
    pack $w.error -side bottom -fill x
    wm protocol $w WM_DELETE_WINDOW [list ::conf::DialogClose $w cancel]
    bind $w <Escape> [list ::conf::DialogClose $w cancel]
    return $w.body
}

# Adds the buttons, right-aligned, from a list of {key label} pairs.  The
# default button answers Return.  A key with a command in 'commands' runs
# that command instead of closing the dialog.
proc ::conf::DialogButtons {w pairs default {commands {}}} {
    foreach {key label} $pairs {
        if {[dict exists $commands $key]} {
            set cmd [dict get $commands $key]
        } else {
            set cmd [list ::conf::DialogClose $w $key]
        }
        ttk::button $w.buttons.$key -text $label -command $cmd
        pack $w.buttons.$key -side right -padx {6 0}
    }
    if {$default ne ""} {
        $w.buttons.$default configure -default active
        bind $w <Return> [list $w.buttons.$default invoke]
    }
}

proc ::conf::DialogClose {w key} {
    set ::conf::dlgResult($w) $key
}

# Shows a complaint inside the dialog and keeps it open.
proc ::conf::DialogComplain {w text} {
    $w.error configure -text $text
    bell
}

# Centres the dialog over the main window, makes it modal and waits for a
# choice; returns the key and removes the dialog.
proc ::conf::DialogWait {w {focus ""}} {
    update idletasks
    set x [expr {[winfo rootx .] + ([winfo width .] - [winfo reqwidth $w]) / 2}]
    set y [expr {[winfo rooty .] + ([winfo height .] - [winfo reqheight $w]) / 3}]
    wm geometry $w +[expr {max($x, 0)}]+[expr {max($y, 0)}]
    wm deiconify $w
    set ::conf::dlgResult($w) ""
    catch {grab $w}
    if {$focus ne ""} {
        focus $focus
        catch {$focus selection range 0 end}
    } else {
        focus $w
    }
    vwait ::conf::dlgResult($w)
    set key $::conf::dlgResult($w)
    unset ::conf::dlgResult($w)
    catch {grab release $w}
    destroy $w
    return $key
}

# A question with several answers: 'choices' is a list of {key label}
# pairs, shown right to left.  Returns the chosen key.
proc ::conf::Ask {title message choices default} {
    set w .ask
    set b [DialogCreate $w $title]
    DialogIcon $b.icon #2f6fb0 ?
    ttk::label $b.message -text $message -wraplength 380 -justify left
    grid $b.icon $b.message -sticky nw -padx {0 12}
    DialogButtons $w $choices $default
    return [DialogWait $w]
}

# An error with an optional detail text (the program's own reports).
proc ::conf::ErrorBox {title message {detail ""}} {
    set w .error
    set b [DialogCreate $w $title]
    DialogIcon $b.icon #b3261e !
    ttk::label $b.message -text $message -wraplength 420 -justify left
    grid $b.icon $b.message -sticky nw -padx {0 12}
    if {[string trim $detail] ne ""} {
        text $b.detail -height 5 -width 60 -wrap word -font TkFixedFont \
            -relief flat -background #f3f1ec -borderwidth 0 -padx 6 -pady 4
        $b.detail insert end [string trim $detail]
        $b.detail configure -state disabled
        grid $b.detail -column 1 -sticky we -pady {10 0}
    }
    DialogButtons $w {ok OK} ok
    bell
    DialogWait $w
}

# A labelled entry in a dialog body grid; returns the entry's path.
proc ::conf::DialogEntry {b row key label var {unit ""} {width 14}} {
    ttk::label $b.l$key -text $label
    ttk::entry $b.e$key -textvariable $var -width $width
    ttk::label $b.u$key -text $unit -foreground #5a5a5a
    grid $b.l$key $b.e$key $b.u$key -row $row -sticky w -pady 3
    grid configure $b.l$key -padx {0 10}
    grid configure $b.u$key -padx {6 0}
    return $b.e$key
}

# ---------------------------------------------------------------------------
# Checks of typed values.  Each returns the value or fails with a sentence
# that names the field and says what is wanted.

proc ::conf::CheckNumber {label text low high {unit ""}} {
    set t [string trim $text]
    if {![string is double -strict $t]} {
        error "$label: \"$text\" is not a number."
    }
    if {$t < $low || $t > $high} {
        set u [expr {$unit eq "" ? "" : " $unit"}]
        error "$label must lie between $low and $high$u; $t$u is outside."
    }
    return $t
}

# A number with at most 'places' decimals, without trailing zeros.
proc ::conf::Decimal {value places} {
    set text [format %.${places}f $value]
    if {[string first . $text] >= 0} {
        set text [string trimright [string trimright $text 0] .]
    }
    if {$text eq "-0"} { set text 0 }
    return $text
}

proc ::conf::DaysInMonth {year month} {
    if {$month == 2} {
        set leap [expr {($year % 4 == 0 && $year % 100 != 0) || $year % 400 == 0}]
        return [expr {$leap ? 29 : 28}]
    }
    return [expr {$month in {4 6 9 11} ? 30 : 31}]
}

# A UT date written year/month/day (or with "-" or blanks); returns
# {year month day}.
proc ::conf::ParseUtDate {text} {
    set t [string trim $text]
    if {![regexp {^(\d{4})[/ -]+(\d{1,2})[/ -]+(\d{1,2})$} $t -> y m d]} {
        error "The UT date must be written year/month/day, for example 2027/03/21."
    }
    scan "$y $m $d" "%d %d %d" y m d
    if {$y < 1900 || $y > 2100} {
        error "The year must lie between 1900 and 2100; $y is outside."
    }
    if {$m < 1 || $m > 12} {
        error "Month $m does not exist: the month must be 1 to 12."
    }
    set n [DaysInMonth $y $m]
    if {$d < 1 || $d > $n} {
        set month [lindex {January February March April May June July August
            September October November December} [expr {$m - 1}]]
        error "Day $d does not exist: $month $y has $n days."
    }
    return [list $y $m $d]
}

# A UT time written hours:minutes(:seconds); returns seconds of the day.
proc ::conf::ParseUtTime {text} {
    set t [string trim $text]
    if {![regexp {^(\d{1,2}):(\d{1,2})(?::(\d{1,2}(?:\.\d*)?))?$} $t -> h m s]} {
        error "The UT time must be written hours:minutes:seconds, for example 22:30:00."
    }
    if {$s eq ""} { set s 0 }
    scan "$h $m" "%d %d" h m
    if {$h > 23} { error "Hours must be 0 to 23; $h is too large." }
    if {$m > 59} { error "Minutes must be 0 to 59; $m is too large." }
    if {$s >= 60} { error "Seconds must be below 60; $s is too large." }
    return [expr {$h * 3600 + $m * 60 + $s}]
}

# ---------------------------------------------------------------------------
# Observation dialogs.

# Date and time of the observation (UT), or the field put at an hour angle.
proc ::conf::DateTimeDialog {} {
    variable config
    if {![RequireField "set the date and time"]} { return }
    set mjd [FieldValue configMjd]
    set w .datetime
    set b [DialogCreate $w "Date and time of the observation"]
    set ::conf::dlg(date) [Mjd2date $mjd]
    set ::conf::dlg(time) [Mjd2time $mjd]
    set ::conf::dlg(ha) 0.0
    ttk::label $b.head -text "The time at which the field will be observed (UT)." \
        -foreground #404040
    grid $b.head -columnspan 3 -sticky w -pady {0 8}
    set first [DialogEntry $b 1 date "UT date" ::conf::dlg(date) "year/month/day"]
    DialogEntry $b 2 time "UT time" ::conf::dlg(time) "hours:minutes:seconds"
    ttk::button $b.now -text "Now" -command {
        set now [clock seconds]
        set ::conf::dlg(date) [clock format $now -format %Y/%m/%d -gmt 1]
        set ::conf::dlg(time) [clock format $now -format %H:%M:%S -gmt 1]
    }
    grid $b.now -row 3 -column 1 -sticky w -pady {2 8}
    ttk::separator $b.sep
    grid $b.sep -row 4 -columnspan 3 -sticky we -pady 6
    DialogEntry $b 5 ha "or: field at hour angle" ::conf::dlg(ha) "hours (0 = meridian)" 8
    ttk::button $b.setha -text "Set time from hour angle" \
        -command [list ::conf::DialogCheck $w ::conf::DateTimeApplyHa]
    grid $b.setha -row 6 -column 1 -columnspan 2 -sticky w -pady {2 0}
    DialogButtons $w {ok OK cancel Cancel} ok \
        [dict create ok [list ::conf::DialogCheck $w ::conf::DateTimeApply]]
    DialogWait $w $first
}

# Runs a check-and-apply procedure; a failure is shown in the dialog, which
# stays open.
proc ::conf::DialogCheck {w apply} {
    if {[catch {$apply} message]} {
        DialogComplain $w $message
        return
    }
    DialogClose $w ok
}

proc ::conf::DateTimeApply {} {
    variable config
    lassign [ParseUtDate $::conf::dlg(date)] y m d
    set seconds [ParseUtTime $::conf::dlg(time)]
    set day [expr {$d + $seconds / 86400.0}]
    ApplyObservation {
        if {[catch {SetUT $config $y $m $day} message]} {
            CollectReports
            error "The program refused the date: [string trim $message]"
        }
    }
    MsgOut [format "Observation set to %s %s UT" [Mjd2date [FieldValue configMjd]] \
                [Mjd2time [FieldValue configMjd]]]
}

proc ::conf::DateTimeApplyHa {} {
    variable config
    set ha [CheckNumber "The hour angle" $::conf::dlg(ha) -12 12 hours]
    ApplyObservation {
        if {[catch {SetUTMeridian $config $ha} message]} {
            CollectReports
            error [string trim $message]
        }
    }
}

# Refraction conditions: shown in Celsius and per cent; the program holds
# kelvin and a fraction.
proc ::conf::WeatherDialog {} {
    GetRefPars temp pres humid
    set w .weather
    set b [DialogCreate $w "Weather"]
    # Printed with the program's own precision, so that OK without an
    # edit changes nothing.
    set ::conf::dlg(temp) [Decimal [expr {$temp - 273.15}] 2]
    set ::conf::dlg(pres) [Decimal $pres 2]
    set ::conf::dlg(humid) [Decimal [expr {$humid * 100.0}] 2]
    ttk::label $b.head -text "Conditions at the telescope, for the refraction model." \
        -foreground #404040
    grid $b.head -columnspan 3 -sticky w -pady {0 8}
    set first [DialogEntry $b 1 temp "Temperature" ::conf::dlg(temp) "°C"]
    DialogEntry $b 2 pres "Pressure" ::conf::dlg(pres) "millibar (0 = no refraction)"
    DialogEntry $b 3 humid "Relative humidity" ::conf::dlg(humid) "%"
    DialogButtons $w {ok OK cancel Cancel} ok \
        [dict create ok [list ::conf::DialogCheck $w ::conf::WeatherApply]]
    DialogWait $w $first
}

proc ::conf::WeatherApply {} {
    set t [CheckNumber "The temperature" $::conf::dlg(temp) -60 60 °C]
    set p [CheckNumber "The pressure" $::conf::dlg(pres) 0 1100 millibar]
    set h [CheckNumber "The relative humidity" $::conf::dlg(humid) 0 100 %]
    ApplyObservation { SetRefPars [expr {$t + 273.15}] $p [expr {$h / 100.0}] }
    MsgOut [format "Weather: %.1f °C, %.1f mbar, %.0f %% humidity" $t $p $h]
}

# Observing wavelengths in ångström.
proc ::conf::WavelengthDialog {} {
    variable wave2
    set w .wavelength
    set b [DialogCreate $w "Observing wavelengths"]
    set ::conf::dlg(wave) [Decimal [GetWavelength] 2]
    set ::conf::dlg(wave2) [Decimal $wave2 2]
    ttk::label $b.head -text "Wavelengths at which the targets are placed (3000 to 10000 Å)." \
        -foreground #404040
    grid $b.head -columnspan 3 -sticky w -pady {0 8}
    set first [DialogEntry $b 1 wave "Observing wavelength" ::conf::dlg(wave) Å]
    DialogEntry $b 2 wave2 "Second spectrograph" ::conf::dlg(wave2) Å
    DialogButtons $w {ok OK cancel Cancel} ok \
        [dict create ok [list ::conf::DialogCheck $w ::conf::WavelengthApply]]
    DialogWait $w $first
}

proc ::conf::WavelengthApply {} {
    set w1 [CheckNumber "The observing wavelength" $::conf::dlg(wave) 3000 10000 Å]
    set w2 [CheckNumber "The second wavelength" $::conf::dlg(wave2) 3000 10000 Å]
    ApplyObservation {
        SetWavelength $w1 $w2
        set ::conf::wave2 $w2
    }
    MsgOut [format "Observing wavelengths %.1f Å and %.1f Å" $w1 $w2]
}

# Telescope model parameters: one row per parameter.
proc ::conf::TelescopeModelDialog {} {
    lassign [GetTelPars] values names descriptions
    if {[llength $names] == 0} {
        ErrorBox "Telescope model" "The model of this instrument has no adjustable parameters."
        return
    }
    set w .telmodel
    set b [DialogCreate $w "Telescope model parameters"]
    ttk::label $b.head -text "Parameters of the telescope model for plate [GetPlate]." \
        -foreground #404040
    grid $b.head -columnspan 3 -sticky w -pady {0 8}
    set first ""
    set row 1
    foreach v $values n $names d $descriptions {
        set ::conf::dlg(tp$row) $v
        set e [DialogEntry $b $row tp$row [string trim $d] ::conf::dlg(tp$row) $n 12]
        if {$first eq ""} { set first $e }
        incr row
    }
    set ::conf::dlg(tpcount) [llength $names]
    DialogButtons $w {ok OK cancel Cancel defaults Defaults} ok [dict create \
        ok [list ::conf::DialogCheck $w ::conf::TelescopeModelApply] \
        defaults ::conf::TelescopeModelDefaults]
    pack $w.buttons.defaults -side left -padx 0
    DialogWait $w $first
}

proc ::conf::TelescopeModelDefaults {} {
    variable telDefaults
    set row 1
    foreach v $telDefaults {
        set ::conf::dlg(tp$row) $v
        incr row
    }
}

proc ::conf::TelescopeModelApply {} {
    lassign [GetTelPars] values names descriptions
    set list {}
    set row 1
    foreach n $names d $descriptions {
        set t [string trim $::conf::dlg(tp$row)]
        if {![string is double -strict $t]} {
            error "[string trim $d] ($n): \"$::conf::dlg(tp$row)\" is not a number."
        }
        lappend list $t
        incr row
    }
    ApplyObservation { SetTelPars $list }
    MsgOut "Telescope model parameters: $list"
}

# The keyboard shortcuts, as one table for the menus, the bindings and this
# help window.
proc ::conf::ShortcutsDialog {} {
    set w .shortcuts
    set b [DialogCreate $w "Keyboard shortcuts"]
    set row 0
    foreach {keys action} [ShortcutTable] {
        ttk::label $b.k$row -text $keys -font ConfBoldFont
        ttk::label $b.a$row -text $action
        grid $b.k$row $b.a$row -sticky w -pady 1
        grid configure $b.k$row -padx {0 18}
        incr row
    }
    DialogButtons $w {ok Close} ok
    DialogWait $w
}

proc ::conf::AboutDialog {} {
    set w .about
    set b [DialogCreate $w "About Configure"]
    ttk::label $b.name -text "Configure" -font ConfTitleFont
    ttk::label $b.ver -text "[ConfigVerDate]\n[ConfigSystemVer]" -justify left
    ttk::label $b.what -wraplength 380 -justify left -text \
        "Fibre configurations for robotic multi-object fibre positioners:\
         targets to plate positions, fibre allocation, checks, listings."
    grid $b.name -sticky w
    grid $b.ver -sticky w -pady {4 8}
    grid $b.what -sticky w
    DialogButtons $w {ok Close} ok
    DialogWait $w
}

# The icon of the question and error boxes: a coloured disc with a glyph.
proc ::conf::DialogIcon {path colour glyph} {
    canvas $path -width 36 -height 36 -highlightthickness 0 \
        -background [ttk::style lookup TFrame -background]
    $path create oval 2 2 34 34 -fill $colour -outline ""
    $path create text 18 18 -text $glyph -fill white -font ConfIconFont
    return $path
}
