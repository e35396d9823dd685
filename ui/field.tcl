# field.tcl -- the open configuration and the choices it depends on:
# instrument and plate, opening field files and saved configurations,
# saving, the observation settings that move the targets, and the record of
# unsaved work.
#
# One configuration is open at a time.  A file is read into a new
# configuration first; only when it has been read, checked and converted
# does it replace the open one, so a damaged file leaves the previous field
# on the screen.

namespace eval ::conf {
    variable config 0          ;# Cask identifier of the open configuration (0: none)
    variable configFile ""     ;# the file it came from
    variable configKind ""     ;# FLD, CASK, PAF or TABLE (a target table)
    variable savedFile ""      ;# where Save writes without asking
    variable dirty 0           ;# 1 when the configuration has unsaved changes
    variable pivots 0          ;# PivotsId: the current plate's pivot data
    variable parked 0          ;# fibres at their park positions, for drawing
    variable instChoice ""     ;# menu variables
    variable plateChoice 0
    variable combo 0
    variable waveCombo 0
    variable wave2 6000.0      ;# second observing wavelength, ångström
    variable grey 0
    variable telDefaults {}    ;# model parameters as the instrument gives them
}

# ---------------------------------------------------------------------------
# Small helpers.

# 1 when the structure has a component of that name.
proc ::conf::HasItem {id name} {
    if {[catch {cask::CaskFind $id $name} item]} { return 0 }
    cask::CaskFreeId $item
    return 1
}

# A value of the open configuration's field header.
proc ::conf::FieldValue {name} {
    variable config
    set f [cask::CaskFind $config fieldData]
    set failed [catch {cask::ArgGet $f $name} value]
    cask::CaskFreeId $f
    if {$failed} { error $value }
    return $value
}

proc ::conf::Release {id} {
    if {$id == 0} { return }
    catch {cask::CaskDelete $id}
    catch {cask::CaskFreeId $id}
}

# Delivers the pending error reports (to the message pane, through WoeOut)
# and returns their text, for an error box.
proc ::conf::CollectReports {} {
    variable reports
    variable collecting
    set reports {}
    set collecting 1
    catch {WoeFlush}
    set collecting 0
    return [join $reports \n]
}
proc ::conf::RequireField {action} {
    variable config
    if {$config != 0} { return 1 }
    ErrorBox "No field open" "Open a field file before you $action."
    return 0
}

proc ::conf::SetDirty {flag} {
    variable dirty
    set dirty $flag
    UpdateTitle
}

# The structure whose fibre positions are drawn: the configuration once it
# has its per-fibre part, else the park positions.
proc ::conf::FibreSource {} {
    variable config
    variable parked
    if {$config != 0 && [HasItem $config objects]} { return $config }
    return $parked
}

# A structure with every fibre of the current plate at its park position,
# in the layout GetButton and GetFibre read (objects: x, y, theta, type,
# priority, name); it is only drawn, never saved.
proc ::conf::MakeParkedFibres {} {
    variable parked
    variable pivots
    Release $parked
    set parked 0
    set n [NumPivots]
    set top [cask::CaskNew parked_fibres]
    set o [cask::CaskNew objects -parent $top]
    foreach {from to type} {xPark x INT yPark y INT tPark theta DOUBLE} {
        set src [cask::CaskFind $pivots $from]
        set dst [cask::CaskNew $to -parent $o -type $type -dims $n]
        cask::CaskPut $dst [cask::CaskGet $src -max $n]
        cask::CaskFreeId $src
        cask::CaskFreeId $dst
    }
    foreach {name type dims value} [list type CHAR $n [UnallocatedType] \
                                        priority SHORT $n 0 name CHAR [list 80 $n] " "] {
        set id [cask::CaskNew $name -parent $o -type $type -dims $dims]
        set count [expr {[llength $dims] == 2 ? 80 * $n : $n}]
        cask::CaskPut $id [lrepeat $count $value]
        cask::CaskFreeId $id
    }
    cask::CaskFreeId $o
    set parked $top
}

# ---------------------------------------------------------------------------
# Side panel texts.

# The fibre statistics of the open configuration, a line per fibre type in
# use: its fibres, what they hold, how many are free, and the sky request.
# They are recounted when a configuration is opened or another plate is
# shown (the recount may warn about broken fibres, once); allocations and
# the sky commands keep them current otherwise.
proc ::conf::FibreStatsText {} {
    variable config
    variable statsOf
    if {$config == 0} { return "–" }
    set shown [list $config [GetPlate]]
    if {![info exists statsOf] || $statsOf ne $shown} {
        if {[catch {UpdateFibreStats $config}]} { return "–" }
        set statsOf $shown
    }
    set lines {}
    for {set t 0} {$t < [llength [FibreTypes]]} {incr t} {
        if {[catch {GetFibreStats $t name use fibres sky guide obj free lower shares \
                        targets skies notInUse}]} continue
        if {!$use || $fibres == 0} continue
        set line "$name: $fibres fibres, $obj on objects, $guide on guide stars, $sky on sky, $free free"
        set n [::conf::alloc::Requested $t]
        if {$n >= 0} { append line "; $n requested for sky" }
        lappend lines $line
    }
    if {$lines eq {}} { return "–" }
    return [join $lines \n]
}

proc ::conf::UpdateInfo {} {
    variable config
    variable configFile
    variable info
    catch {
        set info(inst) [Instrument]
        set info(tel) [Telescope]
        set info(plate) [GetPlate]
        set info(fibres) "[NumPivots] ([join [FibreTypes] {, }])"
    }
    GetRefPars temp pres humid
    set info(weather) [format "%.1f °C, %.0f mbar, %.0f %%" [expr {$temp - 273.15}] $pres \
                           [expr {$humid * 100}]]
    set info(wave) [format "%.0f Å" [GetWavelength]]
    set info(fibreStats) [FibreStatsText]
    if {$config == 0} {
        foreach k {label file centre ut ha zd prog guide sky onplate beyond} {
            set info($k) "–"
        }
        UpdateTitle
        return
    }
    set info(label) [string trim [FieldValue label]]
    set info(file) [file tail $configFile]
    set info(centre) "[Ra2string [FieldValue cenRa]]  [Dec2string [FieldValue cenDec]]"
    set mjd [FieldValue configMjd]
    set info(ut) "[Mjd2date $mjd]  [Mjd2time $mjd]"
    set ara [FieldValue appRa]
    set adec [FieldValue appDec]
    set info(ha) [RaDec2Ha $ara $adec]
    set zd [RaDec2Zd $ara $adec]
    scan $zd "%d:%d:%d" d m s
    set z [expr {($d + $m / 60.0 + $s / 3600.0) * 3.14159265358979 / 180}]
    if {$z < 1.5} {
        set info(zd) [format "%s  (airmass %.2f)" $zd [expr {1.0 / cos($z)}]]
    } else {
        set info(zd) "$zd  (below the horizon)"
    }
    set info(prog) [expr {[FieldValue unallocObj] + [FieldValue allocObj]}]
    set info(guide) [expr {[FieldValue unallocGui] + [FieldValue allocGui]}]
    set info(sky) [expr {[FieldValue unallocSky] + [FieldValue allocSky]}]
    set info(onplate) $::conf::mimic::counts(onplate)
    set info(beyond) $::conf::mimic::counts(beyond)
    UpdateTitle
}

proc ::conf::Refresh {} {
    ::conf::mimic::Redraw
    UpdateInfo
}

# ---------------------------------------------------------------------------
# Instrument, plate and combinations.

# The number of an instrument's first plate: Merlin's plates are 1 and 2,
# every other instrument's count from 0.
proc ::conf::FirstPlate {name} {
    expr {[string equal -nocase $name Merlin] ? 1 : 0}
}

# Selects an instrument and plate (by default its first); returns 1 on
# success.  An open configuration stays open when it holds only targets (it
# is converted for the new instrument); one with fibre allocations belongs
# to its instrument and is closed, after asking.
proc ::conf::SelectInstrument {name {plate ""}} {
    variable config
    variable instChoice
    variable pivots
    set old ""
    catch {set old [list [Instrument] [GetPlate]]}
    if {$config != 0 && [HasItem $config objects] && $old ne ""
            && ![string equal -nocase $name [lindex $old 0]]} {
        if {![ConfirmDiscard "change the instrument"]} {
            set instChoice [lindex $old 0]
            return 0
        }
        CloseConfiguration
    }
    if {$plate eq ""} { set plate [FirstPlate $name] }
    if {[catch {Initialise $name $plate 1000 1000} message]} {
        set detail [CollectReports]
        ErrorBox "Instrument not selected" \
            "The instrument \"$name\" could not be selected." "$message\n$detail"
        if {$old ne ""} { catch {Initialise {*}$old 1000 1000} }
        catch {set instChoice [Instrument]}
        return 0
    }
    set instChoice [Instrument]
    set ::conf::plateChoice [GetPlate]
    set pivots [PivotsId]
    set ::conf::telDefaults [lindex [GetTelPars] 0]
    set ::conf::combo 0
    set ::conf::waveCombo 0
    MsgOut "Instrument [Instrument] on the [Telescope], plate [GetPlate]:\
            [NumPivots] fibres ([join [FibreTypes] {, }])"
    UpdateInstrumentMenus
    MakeParkedFibres
    PositionsChanged
    SavePrefs
    return 1
}

proc ::conf::SelectPlate {plate} {
    variable config
    variable pivots
    if {[catch {SetPlate $plate} message]} {
        ErrorBox "Plate not selected" "Plate $plate could not be selected." $message
        set ::conf::plateChoice [GetPlate]
        return
    }
    set pivots [PivotsId]
    set ::conf::plateChoice [GetPlate]
    MakeParkedFibres
    if {$config != 0 && [HasItem $config objects]
            && [catch {CheckConfiguration $config} message]} {
        WoeOut $message -highlight
    }
    PositionsChanged
    SavePrefs
}

proc ::conf::SelectFibreCombo {} {
    SetFibreCombo $::conf::combo
    UpdateWavelengthComboMenu
    ::conf::mimic::Redraw
}

proc ::conf::SelectWavelengthCombo {} {
    SetWavelengthCombo $::conf::waveCombo
    PositionsChanged
}

proc ::conf::SetGreyScale {} {
    SetGrey $::conf::grey
    ::conf::mimic::Redraw
}

# ---------------------------------------------------------------------------
# Plate positions.

# Converts the open configuration for the current instrument, plate, date
# and conditions; an error is shown and leaves the old positions.
proc ::conf::ConvertOpenConfiguration {} {
    variable config
    if {$config == 0} { return 1 }
    if {[catch {ConvertXy $config} message]} {
        ErrorBox "Positions not computed" "The plate positions could not be computed." \
            "[string trim $message]\n[CollectReports]"
        return 0
    }
    return 1
}

# After a change of instrument, plate or combination: new positions,
# drawn, and the configuration marked as changed.
proc ::conf::PositionsChanged {} {
    variable config
    if {$config != 0 && [ConvertOpenConfiguration]} { SetDirty 1 }
    Refresh
}

# The observation settings that move the targets: date, weather,
# wavelengths and model parameters.
proc ::conf::Snapshot {} {
    variable config
    variable wave2
    GetRefPars temp pres humid
    set snap [dict create ref [list $temp $pres $humid] wave [list [GetWavelength] $wave2] \
                  tel [lindex [GetTelPars] 0] mjd ""]
    if {$config != 0} { dict set snap mjd [FieldValue configMjd] }
    return $snap
}

# Puts back what differs from a snapshot (what is unchanged is left alone,
# so no value is rounded through its printed form).
proc ::conf::Restore {snap} {
    variable config
    variable wave2
    set now [Snapshot]
    if {[dict get $now ref] ne [dict get $snap ref]} { SetRefPars {*}[dict get $snap ref] }
    if {[dict get $now wave] ne [dict get $snap wave]} {
        SetWavelength {*}[dict get $snap wave]
        set wave2 [lindex [dict get $snap wave] 1]
    }
    if {[dict get $now tel] ne [dict get $snap tel]} { SetTelPars [dict get $snap tel] }
    set mjd [dict get $snap mjd]
    if {$config != 0 && $mjd ne "" && $mjd != [dict get $now mjd]} {
        # The exact date: whole day from the calendar, fraction from the MJD.
        lassign [split [Mjd2date $mjd] /] y m d
        scan "$y $m $d" "%d %d %d" y m d
        SetUT $config $y $m [expr {$d + $mjd - floor($mjd)}]
    }
}

# Applies a change of observation settings (a script run in the caller's
# frame) and computes the new positions.  When they cannot be computed (the
# field below the model's zenith-distance limit, say) every setting goes
# back to what it was and the positions are computed again, so that the
# configuration never holds positions of a time it does not record; the
# error says why.
proc ::conf::ApplyObservation {script} {
    variable config
    set snap [Snapshot]
    if {[catch {uplevel 1 $script} message options]} {
        Restore $snap
        return -options $options $message
    }
    if {[Snapshot] eq $snap} { return }
    if {$config != 0 && [catch {ConvertXy $config} message]} {
        set reports [CollectReports]
        Restore $snap
        catch {ConvertXy $config}
        CollectReports
        Refresh
        set why [string trim [lindex [split [string trim $message] \n] end]]
        regsub {^&[A-Z_]+-[A-Z]-[A-Z_]+, } $why "" why
        set detail [lindex [split $reports \n] 0]
        error "The plate positions cannot be computed with these settings, so nothing\
               was changed: $why.\n$detail"
    }
    if {$config != 0} { SetDirty 1 }
    Refresh
}

proc ::conf::RecomputePositions {} {
    variable config
    if {![RequireField "recompute the plate positions"]} { return }
    set stale [ParamsChanged $config]
    if {[ConvertOpenConfiguration] && $stale} { SetDirty 1 }
    Refresh
    MsgOut "Plate positions recomputed"
}

proc ::conf::Meridian {} {
    variable config
    if {![RequireField "put it on the meridian"]} { return }
    if {[catch {ApplyObservation {SetUTMeridian $config}} message]} {
        ErrorBox "Time not set" "The meridian transit could not be set." \
            "[string trim $message]\n[CollectReports]"
    }
}

# ---------------------------------------------------------------------------
# Opening files.

proc ::conf::FileTypes {kind} {
    set fld {{"Field files" {.fld}}}
    set cask {{"Configurations" {.cask}}}
    set all {{"All files" *}}
    if {$kind eq "CASK"} { return [concat $cask $fld $all] }
    return [concat $fld $cask $all]
}

proc ::conf::InitialDir {} {
    variable configFile
    variable recent
    if {$configFile ne ""} { return [file dirname $configFile] }
    if {[llength $recent]} { return [file dirname [lindex $recent 0]] }
    return [pwd]
}

proc ::conf::OpenFieldDialog {} {
    set f [tk_getOpenFile -parent . -title "Open field file" -filetypes [FileTypes FLD] \
               -initialdir [InitialDir]]
    if {$f ne ""} { OpenFile $f }
}

proc ::conf::OpenConfigurationDialog {} {
    set f [tk_getOpenFile -parent . -title "Open configuration" -filetypes [FileTypes CASK] \
               -initialdir [InitialDir]]
    if {$f ne ""} { OpenFile $f }
}

# Opens a field file or a saved configuration (the file's content decides
# which), or, with a reader (a command prefix given the file, returning a
# new configuration), a target table; returns 1 when it replaced the open
# configuration.
proc ::conf::OpenFile {file {reader ""}} {
    variable config
    if {![ConfirmDiscard "open another file"]} { return 0 }
    set file [file normalize $file]
    set ::conf::statusText "Opening [file tail $file]…"
    update idletasks
    if {$reader ne ""} {
        set kind TABLE
    } elseif {[catch {ClassifyFile $file} kind]} {
        return [OpenFailed $file $kind]
    }
    if {![file readable $file]} {
        return [OpenFailed $file "The file does not exist or cannot be read."]
    }
    switch -- $kind {
        TABLE { set failed [catch {{*}$reader $file} id] }
        FLD  { set failed [catch {ReadFieldFile $file} id] }
        CASK { set failed [catch {ReadConfigurationFile $file} id] }
        PAF  { set failed 1; set id "Parameter (PAF) files cannot be opened here." }
        default {
            set failed 1
            set id "This is neither a field file nor a saved configuration."
        }
    }
    if {$failed} { return [OpenFailed $file $id] }
    set moved 0
    if {[catch {ConvertXy $id} message]} {
        set detail "[string trim $message]\n[CollectReports]"
        # A field file's own date may leave the field too low to observe
        # (a file written for another night): the meridian transit of that
        # night is where users move it anyway, so try it before giving up.
        if {$kind ne "FLD" || [catch {SetUTMeridian $id}] || [catch {ConvertXy $id}]} {
            CollectReports
            Release $id
            return [OpenFailed $file "The plate positions could not be computed." $detail]
        }
        set moved 1
    }
    # The new configuration replaces the open one only once it is drawn: a
    # failure on the way puts the old one back, drawn as before.
    set previous [list $config $::conf::configFile $::conf::configKind $::conf::savedFile]
    set config $id
    unset -nocomplain ::conf::statsOf  ;# identifiers are reused: count afresh
    set ::conf::configFile $file
    set ::conf::configKind $kind
    set ::conf::savedFile [expr {$kind eq "CASK" ? $file : ""}]
    if {[catch {Refresh} message]} {
        lassign $previous config ::conf::configFile ::conf::configKind ::conf::savedFile
        Release $id
        catch {Refresh}
        return [OpenFailed $file "The configuration could not be drawn." $message]
    }
    Release [lindex $previous 0]
    SetDirty 0
    # A table is opened again through the import, with its details.
    if {$kind ne "TABLE"} { AddRecent $file }
    set n [expr {$::conf::mimic::counts(onplate) + $::conf::mimic::counts(beyond)}]
    MsgOut "Opened [file tail $file]: $n targets, $::conf::mimic::counts(beyond) beyond\
            the field edge; [Mjd2date [FieldValue configMjd]] [Mjd2time [FieldValue configMjd]] UT"
    if {$moved} {
        set why [lindex [split [string trim $message] \n] 0]
        regexp {[^\n]*zenith[^\n]*} $detail why
        WoeOut "[file tail $file] could not be placed at its own date ([string trim $why]):\
                it is on the meridian transit of that night instead." -highlight
    }
    set ::conf::statusText "[file tail $file] — [string trim [FieldValue label]]"
    return 1
}

proc ::conf::OpenFailed {file message {detail ""}} {
    set reports [CollectReports]
    if {$detail eq ""} { set detail $reports }
    set ::conf::statusText "Could not open [file tail $file]"
    set keep [expr {$::conf::config != 0
                    ? "The field that was open stays open." : ""}]
    ErrorBox "Could not open file" \
        "[file tail $file] could not be opened.\n\n[string trim $message]\n\n$keep" $detail
    return 0
}

# A text field file into a new configuration.
proc ::conf::ReadFieldFile {file} {
    return [ConvertAscii $file fraction]
}

# A saved configuration into a new configuration: the file is read, copied
# into memory the program can extend, and checked against the instrument
# and plate.
proc ::conf::ReadConfigurationFile {file} {
    set read [cask::CaskRead $file]
    set failed [catch {cask::CaskCopy $read} id]
    catch {cask::CaskReadFree $read}
    catch {cask::CaskFreeId $read}
    if {$failed} { error $id }
    foreach part {fieldData unallocObject unallocGuide} {
        if {![HasItem $id $part]} {
            Release $id
            error "This Cask file is not a field configuration (it has no $part)."
        }
    }
    if {[catch {FixHistoricalCASK $id} message] || [catch {CheckConfiguration $id} message]} {
        Release $id
        error $message
    }
    return $id
}

# Checks a configuration with allocations against the instrument and plate.
# A plate warning is shown and accepted; any other complaint refuses it.
proc ::conf::CheckConfiguration {id} {
    if {![HasItem $id objects]} {
        # Targets only: nothing belongs to a particular instrument yet.
        return
    }
    set result [CheckCask $id]
    if {$result eq ""} { return }
    if {[regexp {^-(\d+):(.*)$} $result -> plate text]} {
        WoeOut [string trim $text] -highlight
        return
    }
    error $result
}

proc ::conf::CloseConfiguration {} {
    variable config
    Release $config
    set config 0
    unset -nocomplain ::conf::statsOf
    set ::conf::configFile ""
    set ::conf::savedFile ""
    SetDirty 0
}

# ---------------------------------------------------------------------------
# Saving.

proc ::conf::SaveConfiguration {{file ""}} {
    variable config
    variable savedFile
    if {![RequireField "save a configuration"]} { return 0 }
    if {$file eq ""} { set file $savedFile }
    if {$file eq ""} { return [SaveConfigurationAs] }
    AddInstrumentData $config
    # Written beside the target and renamed, so that a failed write never
    # leaves a damaged file in place of a good one.
    set tmp $file.part
    if {[catch {cask::CaskWrite $config $tmp} message]} {
        catch {file delete $tmp}
        ErrorBox "Not saved" "The configuration could not be written to $file." \
            "[string trim $message]\n[CollectReports]"
        return 0
    }
    if {[catch {file rename -force $tmp $file} message]} {
        catch {file delete $tmp}
        ErrorBox "Not saved" "The configuration could not be written to $file." $message
        return 0
    }
    set savedFile [file normalize $file]
    set ::conf::configFile $savedFile
    set ::conf::configKind CASK
    SetDirty 0
    AddRecent $savedFile
    UpdateInfo
    MsgOut "Configuration saved to $savedFile"
    return 1
}

proc ::conf::SaveConfigurationAs {} {
    variable config
    variable configFile
    if {![RequireField "save a configuration"]} { return 0 }
    set initial [file tail [CaskFileName $configFile]]
    set f [tk_getSaveFile -parent . -title "Save configuration" -initialfile $initial \
               -initialdir [InitialDir] -defaultextension .cask -filetypes [FileTypes CASK]]
    if {$f eq ""} { return 0 }
    return [SaveConfiguration $f]
}

# ---------------------------------------------------------------------------
# Exporting listings: the field-file listing (kind all, alloc or obj), the
# catalogue for an image display (skycat) and the sky survey position list
# (dss, dsssky).  Without a file the user is asked, with a name suggested
# from the configuration's.  Returns 1 when the listing was written.

proc ::conf::ExportListing {kind {file ""}} {
    variable config
    variable configFile
    if {![RequireField "export a listing"]} { return 0 }
    switch -- $kind {
        all - alloc - obj { set suggest [ListFileName $configFile]; set ext .lis; set what "Listing" }
        skycat { set suggest [file rootname [ListFileName $configFile]].cat; set ext .cat
                 set what "Catalogue" }
        dss - dsssky { set suggest [DSSFileName $configFile]; set ext .dss; set what "Position list" }
        default { error "unknown listing \"$kind\"" }
    }
    if {$file eq ""} {
        set file [tk_getSaveFile -parent . -title "Export: [string tolower $what]" \
                      -initialfile [file tail $suggest] -initialdir [InitialDir] \
                      -defaultextension $ext -filetypes [list [list $what $ext] {"All files" *}]]
        if {$file eq ""} { return 0 }
    }
    switch -- $kind {
        skycat { set command [list SkycatListing $config $file] }
        dss - dsssky { set command [list MakeDSSListing $config $file $kind] }
        default { set command [list MakeListing $config $file $kind] }
    }
    # A file that cannot be written (or no instrument) gives the result
    # "Error" with the reason already reported; a configuration that
    # cannot be read, an error.
    if {[catch $command result] || $result eq "Error"} {
        ErrorBox "Not exported" "The [string tolower $what] could not be written to $file." \
            "[string trim $result]\n[CollectReports]"
        return 0
    }
    MsgOut "$what written to [file normalize $file]"
    return 1
}

# ---------------------------------------------------------------------------
# Unsaved work and quitting.

# Asks before unsaved work is lost; returns 1 when the caller may go on.
proc ::conf::ConfirmDiscard {action} {
    variable dirty
    variable configFile
    if {!$dirty} { return 1 }
    set answer [Ask "Unsaved changes" \
        "The configuration of [file tail $configFile] has changes that have not been\
         saved.\n\nSave them before you $action?" \
        {save Save discard "Don't save" cancel Cancel} save]
    switch -- $answer {
        save    { return [SaveConfiguration] }
        discard { return 1 }
        default { return 0 }
    }
}

proc ::conf::Quit {} {
    if {![ConfirmDiscard "quit"]} { return }
    SavePrefs
    exit 0
}
