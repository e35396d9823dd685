# export.tcl -- File > Export > the plate view as PDF or PNG: the whole
# plate of the mimic as the canvas's PostScript, converted by Ghostscript.
#
# The file is made beside its target and renamed over it, so a failure
# never leaves a partial or damaged file in its place.  A target that is a
# symbolic link is written through it (the link stays); a target that is a
# FIFO, a device, a socket or a directory is refused.  Ghostscript is run
# with an argument list, never through a shell.

namespace eval ::conf::export {
    # Ghostscript's output device and the extension of each format.
    variable formats {pdf {pdfwrite .pdf "PDF documents"} png {png16m .png "PNG images"}}
    variable resolution 150   ;# dots per inch of a PNG
}

# File > Export > Plate view as PDF… / PNG…: asks for a file when none is
# given.  Returns 1 when the file was written.
proc ::conf::export::PlateView {format {file ""}} {
    variable formats
    lassign [dict get $formats $format] device ext what
    if {$file eq ""} {
        set suggest "[file rootname [file tail [expr {$::conf::configFile eq "" ? "plate"
                                                      : $::conf::configFile}]]]-plate$ext"
        set file [tk_getSaveFile -parent . -title "Export the plate view" \
                      -initialfile $suggest -initialdir [::conf::InitialDir] \
                      -defaultextension $ext -filetypes [list [list $what $ext] {"All files" *}]]
        if {$file eq ""} { return 0 }
    }
    if {[catch {Write $device $file} message]} {
        ::conf::ErrorBox "Not exported" "The plate view could not be written to $file." $message
        return 0
    }
    MsgOut "Plate view written to $message"
    return 1
}

# The file a write to 'file' reaches: symbolic links followed (a relative
# link from its own directory).  Fails on a loop.
proc ::conf::export::Resolve {file} {
    set file [file normalize $file]
    for {set n 0} {$n < 40} {incr n} {
        if {[catch {file type $file} type] || $type ne "link"} { return $file }
        set to [file readlink $file]
        set file [file normalize [file join [file dirname $file] $to]]
    }
    error "$file: too many levels of symbolic links"
}

# Writes the plate view through Ghostscript device 'device' to 'file';
# returns the path written.  Fails with the reason, leaving nothing behind.
proc ::conf::export::Write {device file} {
    variable resolution
    set target [Resolve $file]
    if {[file exists $target]} {
        set type [file type $target]
        if {$type ne "file"} {
            error "$target is not a regular file ($type): it is not written over."
        }
    }
    set dir [file dirname $target]
    if {![file isdirectory $dir]} { error "The folder $dir does not exist." }
    set made {}
    try {
        set psChannel [file tempfile ps [file join $dir .plate.ps]]
        lappend made $ps
        fconfigure $psChannel -encoding utf-8
        puts -nonewline $psChannel [PostScript]
        close $psChannel
        close [file tempfile out [file join $dir .plate[file extension $target]]]
        lappend made $out
        # A "%" in the output name would be read as a page-number format.
        set args [list -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -sDEVICE=$device \
                      -o [string map {% %%} $out]]
        if {$device ne "pdfwrite"} { lappend args -r$resolution -dTextAlphaBits=4 \
                                          -dGraphicsAlphaBits=4 }
        lappend args $ps
        # Its messages go with a failure; the exit status alone decides.
        if {[catch {exec -- gs {*}$args 2>@1} message]} {
            error "Ghostscript failed: $message"
        }
        if {[file size $out] == 0} { error "Ghostscript wrote nothing." }
        # The permissions of the file replaced, else those of a new file.
        if {[file exists $target]} {
            catch {file attributes $out -permissions [file attributes $target -permissions]}
        } else {
            catch {file attributes $out -permissions 0644}
        }
        file rename -force $out $target
        set made [lsearch -all -inline -not -exact $made $out]
    } finally {
        foreach f $made { catch {file delete $f} }
    }
    return $target
}

# The whole plate (with its title, scale and compass) as PostScript, the
# hover box and the selection marks left out.
proc ::conf::export::PostScript {} {
    set c $::conf::mimic::c
    $c delete tip
    lassign [$c bbox all] x0 y0 x1 y1
    if {$x0 eq ""} { error "The plate view is empty." }
    set hidden [$c find withtag selection||flash]
    foreach item $hidden { $c itemconfigure $item -state hidden }
    try {
        set x0 [expr {$x0 - 10}]
        set y0 [expr {$y0 - 10}]
        set w [expr {$x1 - $x0 + 10}]
        set h [expr {$y1 - $y0 + 10}]
        return [$c postscript -x $x0 -y $y0 -width $w -height $h -colormode color \
                    -pageanchor c]
    } finally {
        foreach item $hidden { $c itemconfigure $item -state normal }
    }
}
