# overlays.tcl -- a configuration for other tools: a DS9 region file (fk5,
# degrees) to overlay on an image of the field, and the allocation as a CSV
# or FITS table.  Used by the interface (File > Export) and by the batch
# script scripts/configure-field.tcl (-listing ds9, table, fits).  Needs
# export.tcl for its link resolution.

namespace eval ::conf::overlay {}

proc ::conf::overlay::Item {id path} {
    set i [cask::CaskFindByPath $id $path]
    set v [cask::CaskGet $i]
    cask::CaskFreeId $i
    return $v
}

proc ::conf::overlay::Header {id} {
    set s [cask::CaskFind $id fieldData]
    set label [string trim [cask::ArgGet $s label]]
    set mjd [cask::ArgGet $s configMjd]
    set ra [cask::ArgGet $s cenRa]
    set dec [cask::ArgGet $s cenDec]
    cask::CaskFreeId $s
    return [list $label $mjd $ra $dec]
}

proc ::conf::overlay::Deg {radians} { format %.7f [expr {$radians * 57.29577951308232}] }
proc ::conf::overlay::Ra {radians} {
    set d [expr {fmod($radians * 57.29577951308232, 360.0)}]
    if {$d < 0} { set d [expr {$d + 360.0}] }
    format %.7f $d
}

# A region's text: braces and line ends would end it early.
proc ::conf::overlay::Text {text} {
    string map {"\{" ( "\}" ) "\n" " " "\r" " "} $text
}

# The DS9 region file of configuration id.  Free targets are small circles
# (program black, guide green, sky blue), allocated ones red with their
# fibre's number, the usable field's edge a polygon converted through the
# plate model point by point, and the centre a cross.
proc ::conf::overlay::Regions {id} {
    lassign [Header $id] label mjd cenRa cenDec
    set out [list "# Region file format: DS9 version 4.1" \
                 "# [Text $label]: [Instrument] plate [GetPlate], [Mjd2date $mjd] [Mjd2time $mjd] UT" \
                 {global color=green width=1 font="helvetica 9 normal roman" select=1 edit=0 move=0 delete=1 include=1 source=1} \
                 fk5]
    lappend out "point([Ra $cenRa],[Deg $cenDec]) # point=cross color=white text={Field centre}"
    # The usable field's edge: 72 points at its radius in microns.
    set perMicron [expr {abs([PlateXtoDispX 100000 1.0] - [PlateXtoDispX 0 1.0]) / 100000.0}]
    set radius [expr {[Mimic FieldRadius] / $perMicron}]
    set edge {}
    for {set k 0} {$k < 72} {incr k} {
        set a [expr {$k * 3.14159265358979 / 36}]
        PlateXYtoRaDec $id [expr {int(round($radius * cos($a)))}] [expr {int(round($radius * sin($a)))}] ra dec
        lappend edge [Ra $ra] [Deg $dec]
    }
    lappend out "polygon([join $edge ,]) # color=yellow text={Field edge}"
    foreach list {unallocObject unallocGuide} {
        if {[catch {cask::CaskFind $id $list} s]} continue
        set n [GetAllocEntries $s]
        for {set i 0} {$i < $n} {incr i} {
            GetObjectData $s $i name ra dec type spect prio mag pid comment text x y alloc
            if {$alloc || $type eq [UnallocatedType]} continue
            set colour [expr {[TypeIsGuide $type] ? "green" : [TypeIsSky $type] ? "blue" : "black"}]
            lappend out "circle([Ra $ra],[Deg $dec],2\") # color=$colour text={[Text [string trim $name]]}"
        }
        cask::CaskFreeId $s
    }
    if {[::conf::overlay::HasObjects $id]} {
        set U [UnallocatedType]
        set ras [Item $id objects.ra]
        set decs [Item $id objects.dec]
        for {set p 1} {$p <= [NumPivots]} {incr p} {
            lassign [GetFibre $id $p] x y theta type spec prio name
            if {$type eq $U} continue
            set ra [lindex $ras $p-1]
            set dec [lindex $decs $p-1]
            lappend out "circle([Ra $ra],[Deg $dec],3\") # color=red width=2 text={$p: [Text [string trim $name]]}"
        }
    }
    return [join $out \n]\n
}

proc ::conf::overlay::HasObjects {id} {
    if {[catch {cask::CaskFind $id objects} s]} { return 0 }
    cask::CaskFreeId $s
    return 1
}

proc ::conf::overlay::Csv {fields} {
    set row {}
    foreach f $fields {
        if {[regexp {[",\n\r]} $f]} { set f "\"[string map {\" \"\"} $f]\"" }
        lappend row $f
    }
    return [join $row ,]
}

# The allocation, one row per allocated fibre in fibre order: fibre,
# fibre type, target, kind (program, guide or sky), RA and Dec in degrees
# (fk5), plate x and y in microns, priority, magnitude.
proc ::conf::overlay::Rows {id} {
    set rows {}
    if {![HasObjects $id]} { return $rows }
    set U [UnallocatedType]
    set ras [Item $id objects.ra]
    set decs [Item $id objects.dec]
    set mags [Item $id objects.magnitude]
    for {set p 1} {$p <= [NumPivots]} {incr p} {
        lassign [GetFibre $id $p] x y theta type spec prio name descr
        if {$type eq $U} continue
        set kind [expr {[TypeIsGuide $type] ? "guide" : [TypeIsSky $type] ? "sky" : "program"}]
        lappend rows [list $p [string map {_ " "} $descr] [string trim $name] $kind \
                          [Ra [lindex $ras $p-1]] [Deg [lindex $decs $p-1]] $x $y $prio \
                          [lindex $mags $p-1]]
    }
    return $rows
}

# The allocation as a CSV table.
proc ::conf::overlay::Table {id} {
    set out [list [Csv {fibre fibre_type target type ra_deg dec_deg x_um y_um priority magnitude}]]
    foreach row [Rows $id] { lappend out [Csv $row] }
    return [join $out \n]\n
}

# The allocation as a FITS binary table, written as WriteFile writes text.
proc ::conf::overlay::WriteFits {id file} {
    set target [::conf::export::Resolve $file]
    if {[file exists $target] && [file type $target] ne "file"} {
        error "$target is not a regular file: it is not written over"
    }
    set tmp [file join [file dirname $target] ".[file tail $target].[pid].tmp"]
    file delete -- $tmp
    if {[catch {
        conf::WriteAllocationFits $tmp [lindex [Header $id] 0] [Rows $id]
        file rename -force -- $tmp $target
    } message]} {
        catch {file delete -- $tmp}
        error "cannot write $target: $message"
    }
    return $target
}

# Writes text to file as a whole: a symbolic link is written through, a
# file that is not a plain one is refused, and the text goes to a temporary
# file beside the target, renamed over it only once complete.
proc ::conf::overlay::WriteFile {text file} {
    set target [::conf::export::Resolve $file]
    if {[file exists $target] && [file type $target] ne "file"} {
        error "$target is not a regular file: it is not written over"
    }
    set tmp [file join [file dirname $target] ".[file tail $target].[pid].tmp"]
    if {[catch {
        set ch [open $tmp {WRONLY CREAT EXCL}]
        fconfigure $ch -encoding utf-8 -translation lf
        puts -nonewline $ch $text
        close $ch
        file rename -force -- $tmp $target
    } message]} {
        catch {close $ch}
        catch {file delete -- $tmp}
        error "cannot write $target: $message"
    }
    return $target
}

# File > Export > DS9 regions / Allocation table: kind "ds9", "table" or
# "fits".
proc ::conf::overlay::Export {kind {file ""}} {
    if {![::conf::RequireField "export an overlay"]} { return 0 }
    lassign [dict get {ds9 {.reg "DS9 regions"} table {.csv "Allocation table"}
        fits {.fits "Allocation table (FITS)"}} $kind] ext what
    if {$file eq ""} {
        set file [tk_getSaveFile -parent . -title "Export: [string tolower $what]" \
                      -initialdir [::conf::InitialDir] -defaultextension $ext \
                      -filetypes [list [list $what $ext] {"All files" *}]]
        if {$file eq ""} { return 0 }
    }
    if {[catch {
        switch -- $kind {
            ds9 { WriteFile [Regions $::conf::config] $file }
            table { WriteFile [Table $::conf::config] $file }
            fits { WriteFits $::conf::config $file }
        }
    } message]} {
        ::conf::ErrorBox "Not exported" "[file tail $file] could not be written." $message
        return 0
    }
    MsgOut "$what written to $file"
    return 1
}
