# Writes the udev rule for one settop from its id "vvvv:pppp" (hex, as REVAZAVU_USB_ID takes it).
# Included by the build; also runs on its own, which is how the tests try ids:
#   cmake -DREVAZAVU_USB_ID=vvvv:pppp -DOUTPUT=file.rules -P UdevRule.cmake

set(REVAZAVU_UDEV_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/70-revazavu-settop.rules.in)

# Splits the id into udev's spelling of sysfs idVendor/idProduct: four lower-case hex digits.
# Anything else stops the configure step: a rule that silently matched nothing (or the wrong
# box) would look installed and leave the user without access.
function(revazavu_split_usb_id id vendor_var product_var)
    if(NOT id MATCHES "^([0-9A-Fa-f][0-9A-Fa-f]?[0-9A-Fa-f]?[0-9A-Fa-f]?):([0-9A-Fa-f][0-9A-Fa-f]?[0-9A-Fa-f]?[0-9A-Fa-f]?)$")
        message(FATAL_ERROR "REVAZAVU_USB_ID is \"${id}\"; it takes the settop's vendor and "
                            "product id as vvvv:pppp in hex")
    endif()
    set(parts ${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
    set(out "")
    foreach(part IN LISTS parts)
        string(TOLOWER "${part}" part)
        string(LENGTH "${part}" len)
        while(len LESS 4)
            string(PREPEND part "0")
            math(EXPR len "${len} + 1")
        endwhile()
        list(APPEND out ${part})
    endforeach()
    list(GET out 0 vendor)
    list(GET out 1 product)
    set(${vendor_var} ${vendor} PARENT_SCOPE)
    set(${product_var} ${product} PARENT_SCOPE)
endfunction()

function(revazavu_write_udev_rule id output)
    revazavu_split_usb_id("${id}" REVAZAVU_USB_VENDOR REVAZAVU_USB_PRODUCT)
    set(REVAZAVU_USB_ID ${REVAZAVU_USB_VENDOR}:${REVAZAVU_USB_PRODUCT})
    configure_file(${REVAZAVU_UDEV_TEMPLATE} ${output} @ONLY)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    revazavu_write_udev_rule("${REVAZAVU_USB_ID}" "${OUTPUT}")
endif()
