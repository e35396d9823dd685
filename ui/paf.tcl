# paf.tcl -- parameter (PAF) files of the Egret instrument: exporting the
# open configuration for the observing system, and opening such a file as
# a new configuration.
#
# The file mode written is that of the current fibre combination; the
# telescope guide star is the one the guide probe is placed on (its pivot,
# 1 or 2, as the probe position).  Opening a file selects its fibre
# combination and places the probe again.

namespace eval ::conf::paf {}

proc ::conf::paf::FileTypes {} {
    return {{"Parameter files" {.ins .paf}} {"All files" *}}
}

# The telescope guide star under the probe: {index name pivot} (index from
# 1 in the guide list), or {0 "" ""} when the probe is not placed.
proc ::conf::paf::SelectedGuide {} {
    set probe $::conf::condor::probe
    if {$probe eq "" || $::conf::condor::config != $::conf::config} { return {0 "" ""} }
    lassign $probe xp yp xs ys
    set g [cask::CaskFind $::conf::config unallocGuide]
    set found {0 "" ""}
    catch {
        set count [GetAllocEntries $g]
        for {set i 1} {$i <= $count} {incr i} {
            GetObjectData $g [expr {$i - 1}] name ra dec type spect prio mag pid comment \
                text x y alloc
            if {![TypeIsTelGuide $type] || $x != $xs || $y != $ys} continue
            CondorGuider $g $i one two placed
            set pivot [expr {$probe eq $one ? 1 : ($probe eq $two ? 2 : "")}]
            set found [list $i $name $pivot]
            break
        }
    }
    cask::CaskFreeId $g
    return $found
}

# Writes the open configuration as a parameter file; without a file the
# user is asked, with the name PAFFileName proposes.  Returns 1 when the
# file was written.
proc ::conf::paf::Export {{file ""}} {
    if {![::conf::RequireField "export a parameter file"]} { return 0 }
    if {[Instrument] ne "Egret"} {
        ::conf::ErrorBox "Not exported" "Parameter files are written for the Egret instrument only."
        return 0
    }
    set mode [FibreComboMode $::conf::combo]
    # The proposed name fixes the creation time written into the file.
    set suggest [PAFFileName $::conf::config $mode]
    if {$file eq ""} {
        set file [tk_getSaveFile -parent . -title "Export: parameter file" \
                      -initialfile $suggest -initialdir [::conf::InitialDir] \
                      -defaultextension .ins -filetypes [FileTypes]]
        if {$file eq ""} { return 0 }
    }
    lassign [SelectedGuide] index name pivot
    set command [list WritePAF $::conf::config $file [expr {$index > 0}] $name $pivot $mode \
                     [ExpertAllowed]]
    # A file that cannot be written gives "Error" with the reason reported;
    # a configuration that cannot be written, an error.  Either way an
    # older file of that name is left as it was.
    if {[catch $command result] || $result eq "Error"} {
        ::conf::ErrorBox "Not exported" "The parameter file could not be written to $file." \
            "[string trim $result]\n[::conf::CollectReports]"
        return 0
    }
    MsgOut "Parameter file written to [file normalize $file]"
    return 1
}

# Opens a parameter file as the configuration; without a file the user is
# asked.  Returns 1 when it replaced the open configuration.
proc ::conf::paf::Open {{file ""}} {
    if {![::conf::ConfirmDiscard "open a parameter file"]} { return 0 }
    if {$file eq ""} {
        set file [tk_getOpenFile -parent . -title "Open parameter file" \
                      -filetypes [FileTypes] -initialdir [::conf::InitialDir]]
        if {$file eq ""} { return 0 }
    }
    set file [file normalize $file]
    if {[Instrument] ne "Egret"} {
        return [::conf::OpenFailed $file "Parameter files are read for the Egret instrument only."]
    }
    if {[catch {ReadPAF $file index pivot mode} id]} {
        return [::conf::OpenFailed $file $id]
    }
    if {[catch {ConvertXy $id} message]} {
        ::conf::Release $id
        return [::conf::OpenFailed $file "The plate positions could not be computed." \
                    "[string trim $message]\n[::conf::CollectReports]"]
    }
    set previous [list $::conf::config $::conf::configFile $::conf::configKind $::conf::savedFile]
    set ::conf::config $id
    unset -nocomplain ::conf::statsOf
    set ::conf::configFile $file
    set ::conf::configKind PAF
    set ::conf::savedFile ""
    if {$mode >= 0} {
        set ::conf::combo $mode
        ::conf::SelectFibreCombo
    }
    if {[catch {::conf::Refresh} message]} {
        lassign $previous ::conf::config ::conf::configFile ::conf::configKind ::conf::savedFile
        ::conf::Release $id
        catch {::conf::Refresh}
        return [::conf::OpenFailed $file "The configuration could not be drawn." $message]
    }
    ::conf::Release [lindex $previous 0]
    set ::conf::condor::probe ""
    if {$index > 0 && $pivot in {1 2}} {
        if {[catch {::conf::condor::Place $index $pivot} message]} { WoeOut $message -highlight }
    }
    ::conf::SetDirty 0
    ::conf::AddRecent $file
    MsgOut "Opened parameter file [file tail $file]"
    set ::conf::statusText "[file tail $file] — [string trim [::conf::FieldValue label]]"
    return 1
}
