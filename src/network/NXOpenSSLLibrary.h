// OpenSSL opened on first use. Linked to the program, OpenSSL's two libraries were mapped and
// relocated at every start (about a seventh of the loader's page faults) although most sessions
// never open a TLS connection. The TLS code includes this header after OpenSSL's own: every call
// of the functions listed below then goes through a table filled from the library the first time
// one is made.
#pragma once

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/opensslv.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <dlfcn.h>

// Every OpenSSL function the TLS code calls, including those OpenSSL's macros call.
#define NX_OPENSSL_FUNCTIONS(X)                                                                   \
    X(OPENSSL_init_ssl)                                                                           \
    X(BIO_clear_flags)                                                                            \
    X(BIO_free)                                                                                   \
    X(BIO_get_data)                                                                               \
    X(BIO_get_new_index)                                                                          \
    X(BIO_meth_new)                                                                               \
    X(BIO_meth_set_create)                                                                        \
    X(BIO_meth_set_ctrl)                                                                          \
    X(BIO_meth_set_read)                                                                          \
    X(BIO_meth_set_write)                                                                         \
    X(BIO_new)                                                                                    \
    X(BIO_new_mem_buf)                                                                            \
    X(BIO_set_data)                                                                               \
    X(BIO_set_flags)                                                                              \
    X(BIO_set_init)                                                                               \
    X(CRYPTO_get_ex_new_index)                                                                    \
    X(ERR_clear_error)                                                                            \
    X(ERR_error_string_n)                                                                         \
    X(ERR_get_error)                                                                              \
    X(EVP_PKEY_free)                                                                              \
    X(PEM_read_bio_Parameters)                                                                    \
    X(PEM_read_bio_PrivateKey)                                                                    \
    X(PEM_read_bio_X509)                                                                          \
    X(SSL_CIPHER_find)                                                                            \
    X(SSL_CIPHER_get_name)                                                                        \
    X(SSL_CIPHER_standard_name)                                                                   \
    X(SSL_CTX_free)                                                                               \
    X(SSL_CTX_get_cert_store)                                                                     \
    X(SSL_CTX_new)                                                                                \
    X(SSL_CTX_set_default_verify_paths)                                                           \
    X(SSL_check_private_key)                                                                      \
    X(SSL_ctrl)                                                                                   \
    X(SSL_do_handshake)                                                                           \
    X(SSL_free)                                                                                   \
    X(SSL_get0_param)                                                                             \
    X(SSL_get_error)                                                                              \
    X(SSL_get_ex_data)                                                                            \
    X(SSL_get_ex_data_X509_STORE_CTX_idx)                                                         \
    X(SSL_get_verify_mode)                                                                        \
    X(SSL_get_verify_result)                                                                      \
    X(SSL_is_init_finished)                                                                       \
    X(SSL_new)                                                                                    \
    X(SSL_pending)                                                                                \
    X(SSL_read)                                                                                   \
    X(SSL_set0_tmp_dh_pkey)                                                                       \
    X(SSL_set1_host)                                                                              \
    X(SSL_set_accept_state)                                                                       \
    X(SSL_set_bio)                                                                                \
    X(SSL_set_cipher_list)                                                                        \
    X(SSL_set_ciphersuites)                                                                       \
    X(SSL_set_connect_state)                                                                      \
    X(SSL_set_ex_data)                                                                            \
    X(SSL_set_verify)                                                                             \
    X(SSL_shutdown)                                                                               \
    X(SSL_use_PrivateKey)                                                                         \
    X(SSL_use_certificate)                                                                        \
    X(SSL_write)                                                                                  \
    X(TLS_client_method)                                                                          \
    X(TLS_server_method)                                                                          \
    X(X509_STORE_CTX_get_current_cert)                                                            \
    X(X509_STORE_CTX_get_error)                                                                   \
    X(X509_STORE_CTX_get_error_depth)                                                             \
    X(X509_STORE_CTX_get_ex_data)                                                                 \
    X(X509_STORE_add_cert)                                                                        \
    X(X509_VERIFY_PARAM_set1_ip_asc)                                                              \
    X(X509_check_issued)                                                                          \
    X(X509_free)                                                                                  \
    X(X509_verify_cert_error_string)                                                              \
    X(d2i_KeyParams)

// The extra macro level lets a version passed as a macro expand to its number first. With #
// directly in NX_OPENSSL_SONAME the text would read "OPENSSL_SHLIB_VERSION" instead.
#define NX_OPENSSL_TEXT(value) #value
// Adjacent literals join: "ssl" with version 3 gives "libssl.so.3". The version comes from the
// headers compiled against, so the library opened matches the types declared there.
#define NX_OPENSSL_SONAME(library, version) "lib" library ".so." NX_OPENSSL_TEXT(version)

// A table with one pointer for each listed function, filled once by get(). It has to be defined
// before the redirecting macros further down, which would otherwise rewrite its member names too.
struct NXOpenSSLLibrary {
// The leading :: picks OpenSSL's own declaration, not the member being declared, so a call through
// the pointer is type-checked like a direct one. decltype does not evaluate its operand, so this
// leaves no link-time reference to OpenSSL.
#define NX_OPENSSL_POINTER(name) decltype(&::name) name = nullptr;
    // A name added to the list gets its member here and its lookup in get() by itself, but its
    // redirecting macro below has to be added by hand. Without that macro, calls would still refer
    // to the linked symbol.
    NX_OPENSSL_FUNCTIONS(NX_OPENSSL_POINTER)
#undef NX_OPENSSL_POINTER

    // False when the library could not be opened, lacks a function or did not initialise: no TLS
    // connection can be made then, and no listed function may be called.
    bool available = false;

    // Opened and initialised on the first call, from any thread. OpenSSL frees a thread's error
    // state when the thread ends, but only until its exit handler has run; the shared I/O pool's
    // threads end after it (a static destructor joins them), so their states would be lost.
    // Initialised without that handler, they are freed as the threads end; this is the first call
    // into OpenSSL, so the choice holds.
    static const NXOpenSSLLibrary& get()
    {
        // A function-local static is initialised once, and threads arriving meanwhile wait for it
        // to finish, so none sees a half-filled table. A failed attempt is kept as well: the
        // library is not looked for again in this process.
        static const NXOpenSSLLibrary library = [] {
            NXOpenSSLLibrary opened;
            // Kept open for the life of the process.
            void* ssl = dlopen(NX_OPENSSL_SONAME("ssl", OPENSSL_SHLIB_VERSION), RTLD_NOW);
            // The table goes back with null pointers and available still false.
            if (!ssl)
                return opened;
            // Turns false at the first missing function and stays so. The later lookups still run,
            // because each assignment is a statement of its own before the test.
            bool complete = true;
#define NX_OPENSSL_LOOKUP(name)                                                                   \
    opened.name = reinterpret_cast<decltype(opened.name)>(dlsym(ssl, #name));                     \
    complete = complete && opened.name;
            // A lookup on the handle of libssl also searches the libraries it depends on, so the
            // BIO, ERR, PEM and X509 functions of libcrypto are found without opening that library
            // separately.
            NX_OPENSSL_FUNCTIONS(NX_OPENSSL_LOOKUP)
#undef NX_OPENSSL_LOOKUP
            opened.available
                = complete && opened.OPENSSL_init_ssl(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;
            // The && above calls the initialiser only when each lookup succeeded, so a null
            // pointer is not called. One missing function is enough to leave available false,
            // though the other pointers are filled.
            return opened;
        }();
        // The table holds just pointers and a bool, so no destructor runs at exit and threads that
        // end late can still call through it.
        return library;
    }
};

// From here on, the listed names call through the table.
#define OPENSSL_init_ssl NXOpenSSLLibrary::get().OPENSSL_init_ssl
// A macro is not expanded again inside its own expansion, so the last name stays the member:
// BIO_clear_flags(b, f) becomes NXOpenSSLLibrary::get().BIO_clear_flags(b, f). Having no
// parameters, these macros also work where a function is passed as a pointer.
#define BIO_clear_flags NXOpenSSLLibrary::get().BIO_clear_flags
// Not for a BIO already handed to SSL_set_bio: the connection owns that one and SSL_free releases
// it.
#define BIO_free NXOpenSSLLibrary::get().BIO_free
#define BIO_get_data NXOpenSSLLibrary::get().BIO_get_data
// Type indexes are few and shared by the whole process, so one is taken per kind of BIO, not per
// connection.
#define BIO_get_new_index NXOpenSSLLibrary::get().BIO_get_new_index
// The method table has to outlive the BIOs made from it. The list has no function that frees one,
// so a table made for each connection would pile up.
#define BIO_meth_new NXOpenSSLLibrary::get().BIO_meth_new
#define BIO_meth_set_create NXOpenSSLLibrary::get().BIO_meth_set_create
// The control callback has to answer a flush with a positive value, or the handshake stops when
// OpenSSL flushes its output.
#define BIO_meth_set_ctrl NXOpenSSLLibrary::get().BIO_meth_set_ctrl
// A read callback without data returns -1 and sets the retry flag. Without the flag, SSL_get_error
// reports a failed transport instead of a wait for more input.
#define BIO_meth_set_read NXOpenSSLLibrary::get().BIO_meth_set_read
#define BIO_meth_set_write NXOpenSSLLibrary::get().BIO_meth_set_write
#define BIO_new NXOpenSSLLibrary::get().BIO_new
// Reads the caller's bytes in place, so they have to stay alive and unchanged until the BIO is
// freed.
#define BIO_new_mem_buf NXOpenSSLLibrary::get().BIO_new_mem_buf
#define BIO_set_data NXOpenSSLLibrary::get().BIO_set_data
// OpenSSL's retry macros expand to this and to BIO_clear_flags. Macro bodies are resolved where
// they are used, so those calls go through the table too, although OpenSSL's headers came first.
#define BIO_set_flags NXOpenSSLLibrary::get().BIO_set_flags
// A BIO with a create callback stays unusable, refusing reads and writes, until this marks it as
// initialised.
#define BIO_set_init NXOpenSSLLibrary::get().BIO_set_init
// Reached through OpenSSL's macro for SSL index numbers. The index has to be the same in
// SSL_set_ex_data and SSL_get_ex_data, so it is obtained once and shared.
#define CRYPTO_get_ex_new_index NXOpenSSLLibrary::get().CRYPTO_get_ex_new_index
// SSL_get_error also looks at the thread's error queue. An old entry left there can make a
// harmless wait look like a TLS failure, so the queue is emptied before the I/O call.
#define ERR_clear_error NXOpenSSLLibrary::get().ERR_clear_error
#define ERR_error_string_n NXOpenSSLLibrary::get().ERR_error_string_n
// Removes the oldest entry and returns 0 once the queue is empty, which is what ends a draining
// loop.
#define ERR_get_error NXOpenSSLLibrary::get().ERR_get_error
// Drops one reference. SSL_use_PrivateKey takes its own, so the caller still releases the key
// afterwards.
#define EVP_PKEY_free NXOpenSSLLibrary::get().EVP_PKEY_free
#define PEM_read_bio_Parameters NXOpenSSLLibrary::get().PEM_read_bio_Parameters
// With neither a password callback nor a password, an encrypted key makes OpenSSL ask on the
// terminal, which would block the calling thread.
#define PEM_read_bio_PrivateKey NXOpenSSLLibrary::get().PEM_read_bio_PrivateKey
// Reads one certificate per call. The null that ends a chain also leaves an error in the queue.
#define PEM_read_bio_X509 NXOpenSSLLibrary::get().PEM_read_bio_X509
#define SSL_CIPHER_find NXOpenSSLLibrary::get().SSL_CIPHER_find
#define SSL_CIPHER_get_name NXOpenSSLLibrary::get().SSL_CIPHER_get_name
#define SSL_CIPHER_standard_name NXOpenSSLLibrary::get().SSL_CIPHER_standard_name
#define SSL_CTX_free NXOpenSSLLibrary::get().SSL_CTX_free
// The store still belongs to the context, so the caller does not free it.
#define SSL_CTX_get_cert_store NXOpenSSLLibrary::get().SSL_CTX_get_cert_store
#define SSL_CTX_new NXOpenSSLLibrary::get().SSL_CTX_new
#define SSL_CTX_set_default_verify_paths NXOpenSSLLibrary::get().SSL_CTX_set_default_verify_paths
#define SSL_check_private_key NXOpenSSLLibrary::get().SSL_check_private_key
// Many SSL "functions", such as those setting the server name or the protocol bounds, are macros
// over this one, which is why it is listed.
#define SSL_ctrl NXOpenSSLLibrary::get().SSL_ctrl
#define SSL_do_handshake NXOpenSSLLibrary::get().SSL_do_handshake
#define SSL_free NXOpenSSLLibrary::get().SSL_free
#define SSL_get0_param NXOpenSSLLibrary::get().SSL_get0_param
// Needs the return value of the call just made, on the same thread and before another OpenSSL call
// changes the error queue.
#define SSL_get_error NXOpenSSLLibrary::get().SSL_get_error
#define SSL_get_ex_data NXOpenSSLLibrary::get().SSL_get_ex_data
// Inside a verify callback, this index and X509_STORE_CTX_get_ex_data give the connection, from
// which SSL_get_ex_data gives the pointer stored by the application.
#define SSL_get_ex_data_X509_STORE_CTX_idx NXOpenSSLLibrary::get().SSL_get_ex_data_X509_STORE_CTX_idx
#define SSL_get_verify_mode NXOpenSSLLibrary::get().SSL_get_verify_mode
// Also reports success when the peer sent no certificate, so success alone does not prove that one
// was checked.
#define SSL_get_verify_result NXOpenSSLLibrary::get().SSL_get_verify_result
#define SSL_is_init_finished NXOpenSSLLibrary::get().SSL_is_init_finished
#define SSL_new NXOpenSSLLibrary::get().SSL_new
// Counts bytes already decrypted, for which the socket will not signal again. Reading 4096 bytes
// of a 16384-byte record leaves 12288 here.
#define SSL_pending NXOpenSSLLibrary::get().SSL_pending
#define SSL_read NXOpenSSLLibrary::get().SSL_read
// On success the connection owns the key and the caller must not free it; on failure the caller
// still does.
#define SSL_set0_tmp_dh_pkey NXOpenSSLLibrary::get().SSL_set0_tmp_dh_pkey
#define SSL_set1_host NXOpenSSLLibrary::get().SSL_set1_host
#define SSL_set_accept_state NXOpenSSLLibrary::get().SSL_set_accept_state
#define SSL_set_bio NXOpenSSLLibrary::get().SSL_set_bio
// Covers TLS 1.2 and older only; the TLS 1.3 suites are set apart by SSL_set_ciphersuites, and
// neither call changes the other's list.
#define SSL_set_cipher_list NXOpenSSLLibrary::get().SSL_set_cipher_list
#define SSL_set_ciphersuites NXOpenSSLLibrary::get().SSL_set_ciphersuites
#define SSL_set_connect_state NXOpenSSLLibrary::get().SSL_set_connect_state
#define SSL_set_ex_data NXOpenSSLLibrary::get().SSL_set_ex_data
#define SSL_set_verify NXOpenSSLLibrary::get().SSL_set_verify
// A result of 0 is no error: the close message was sent but the peer's has not arrived.
#define SSL_shutdown NXOpenSSLLibrary::get().SSL_shutdown
#define SSL_use_PrivateKey NXOpenSSLLibrary::get().SSL_use_PrivateKey
#define SSL_use_certificate NXOpenSSLLibrary::get().SSL_use_certificate
// After a wait result the same write has to be repeated with the same data, unless the
// connection's mode allows the buffer to move.
#define SSL_write NXOpenSSLLibrary::get().SSL_write
#define TLS_client_method NXOpenSSLLibrary::get().TLS_client_method
#define TLS_server_method NXOpenSSLLibrary::get().TLS_server_method
#define X509_STORE_CTX_get_current_cert NXOpenSSLLibrary::get().X509_STORE_CTX_get_current_cert
#define X509_STORE_CTX_get_error NXOpenSSLLibrary::get().X509_STORE_CTX_get_error
// Depth 0 is the peer's own certificate; higher numbers go towards the root.
#define X509_STORE_CTX_get_error_depth NXOpenSSLLibrary::get().X509_STORE_CTX_get_error_depth
#define X509_STORE_CTX_get_ex_data NXOpenSSLLibrary::get().X509_STORE_CTX_get_ex_data
#define X509_STORE_add_cert NXOpenSSLLibrary::get().X509_STORE_add_cert
#define X509_VERIFY_PARAM_set1_ip_asc NXOpenSSLLibrary::get().X509_VERIFY_PARAM_set1_ip_asc
// Returns X509_V_OK, which is 0, when the issuer matches, so the result must not be tested as a
// boolean. The signature itself is not verified.
#define X509_check_issued NXOpenSSLLibrary::get().X509_check_issued
#define X509_free NXOpenSSLLibrary::get().X509_free
#define X509_verify_cert_error_string NXOpenSSLLibrary::get().X509_verify_cert_error_string
// Follows the d2i convention of moving the caller's data pointer past the bytes read, so a copy of
// the pointer is passed when the start is still needed.
#define d2i_KeyParams NXOpenSSLLibrary::get().d2i_KeyParams
